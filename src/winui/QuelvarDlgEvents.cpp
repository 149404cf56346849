// The main window's messages handed to the window logic: set-up and end, commands, drops,
// keys, the tool tip, and the minimised window's picture.
#include "winui/DroppedFiles.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

namespace quelvar {

void CQuelvarDlg::OnInitDialog(HWND window) {
    m_hWnd = window;
    m_ended = false;
    m_uiThread.Attach(window);
    m_logPanel.Attach(Item(IDC_LOG));
    m_progressBar.Attach(Item(IDC_PROGRESS));
    FillLists();
    CreateComPortToolTip();
    m_keyFilter = std::make_unique<KeyFilter>(
        window, [this](const MSG& message) { return SwallowsKey(message); });
    m_logic.OnInitDialog();
}

void CQuelvarDlg::OnDestroy() {
    // While the controls are still there: a run still going is served to its end.
    m_logic.EndRuns();
    m_keyFilter.reset();
    m_progressBar.Detach();
    m_logPanel.Attach(nullptr);
    m_uiThread.Detach();
}

void CQuelvarDlg::OnCommand(WORD id, WORD code) {
    switch (id) {
    case IDC_MODE:
        if (code == CBN_SELCHANGE)
            m_logic.OnCbnSelchangeMode();
        break;
    case IDC_COM_PORTS:
        if (code == CBN_SELCHANGE)
            m_logic.OnComPortChanged();
        break;
    case IDC_BROWSE:
        if (code == BN_CLICKED)
            m_logic.OnBnClickedBrowse();
        break;
    case IDC_UPLOAD:
        // Enter reaches a disabled default button's command too; a run has it then.
        if (code == BN_CLICKED && ::IsWindowEnabled(Item(IDC_UPLOAD)))
            m_logic.OnBnClickedUpload();
        break;
    case IDC_ABOUT:
        if (code == BN_CLICKED)
            m_logic.OnBnClickedAbout();
        break;
    case IDOK:
        EndIfAllowed(WindowEnding::QuitButton, IDOK);
        break;
    case IDCANCEL:
        // The Close command, by the dialog manager's way; Escape never comes here.
        EndIfAllowed(WindowEnding::CloseCommand, IDCANCEL);
        break;
    default:
        break;
    }
}

bool CQuelvarDlg::EndIfAllowed(WindowEnding how, INT_PTR result) {
    if (!m_logic.MayEnd(how))
        return false;
    m_ended = true;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

void CQuelvarDlg::OnDropFiles(HDROP drop) {
    if (m_logic.TakesDrop())
        m_logic.OnDropFiles(DroppedFiles(drop));
    ::DragFinish(drop);
}

bool CQuelvarDlg::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != m_toolTip || header.code != TTN_GETDISPINFOW)
        return false;
    // The text of the port selected now.
    m_logic.OnComPortChanged();
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    info.lpszText = m_comPortToolTip.data();
    info.hinst = nullptr;
    return true;
}

bool CQuelvarDlg::SwallowsKey(const MSG& message) const {
    // The dialog manager would end the window on Escape.
    return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
           !m_logic.MayEnd(WindowEnding::Escape);
}

bool CQuelvarDlg::PaintMinimised() {
    if (!::IsIconic(m_hWnd))
        return false;
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
    return true;
}

} // namespace quelvar

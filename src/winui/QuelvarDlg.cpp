// The main window's making, its message procedure, and what stands where.
#include "winui/QuelvarDlg.h"

#include "seriallink/ComPortNames.h"
#include "windows/WideText.h"
#include "winui/Icons.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace quelvar {

// m_logic is the last member, so m_uiThread and the view's other members are built before it and
// outlive it. Win32UiThread notes the thread it is made on, so this object has to be built on the
// thread that will run the window.
CQuelvarDlg::CQuelvarDlg(const NetworkSettings& network, const SerialSettings& serial)
    : m_hIcon(LoadIconResource(IDR_MAINFRAME, ::GetSystemMetrics(SM_CXICON))),
      m_hSmallIcon(LoadIconResource(IDR_MAINFRAME, ::GetSystemMetrics(SM_CXSMICON))),
      m_logic(*this, m_uiThread, network, serial) {}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so OnDestroy still finds the
// members alive. After DoModal the handle is already null, because DialogProc cleared it as the
// window went.
CQuelvarDlg::~CQuelvarDlg() {
    // Its destruction serves a run still going to its end (OnDestroy).
    if (m_hWnd != nullptr)
        ::DestroyWindow(m_hWnd);
}

void CQuelvarDlg::DoModal() {
    // Set before the window exists: EndIfAllowed reads it to choose between EndDialog, which lets
    // the call below return, and hiding the window.
    m_modal = true;
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QUELVAR_DIALOG), nullptr,
                      DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CQuelvarDlg::Create() {
    m_modal = false;
    // WM_INITDIALOG is handled inside this call, so m_hWnd is set and the lists are filled by the
    // time it returns.
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QUELVAR_DIALOG),
                                nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CQuelvarDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CQuelvarDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->OnInitDialog(window);
        return FALSE; // the set-up has put the focus on the file path field
    }
    auto* dialog = reinterpret_cast<CQuelvarDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no object yet and go to
    // the default handling.
    if (dialog == nullptr)
        return FALSE;
    const INT_PTR result = dialog->OnMessage(message, wParam, lParam);
    // The last message a window gets. The handle is dropped after OnMessage has had its turn, so
    // the destructor does not destroy the window a second time.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_hWnd = nullptr;
    }
    return result;
}

INT_PTR CQuelvarDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Calls, posted work and the timers of m_uiThread are taken first; a timer it does not know
    // gives false and goes on to the switch.
    if (m_uiThread.HandleMessage(message, wParam, lParam))
        return TRUE;
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_CLOSE:
        // Refused during a run; otherwise the dialog manager turns it into Cancel.
        return !m_logic.MayEnd(WindowEnding::CloseCommand);
    case WM_PAINT:
        // False for a window that is not minimised, which leaves its painting to the default
        // handling.
        return PaintMinimised();
    case WM_QUERYDRAGICON:
        // One of the messages whose answer a dialog procedure returns as it is.
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default:
        return FALSE;
    }
}

void CQuelvarDlg::FillLists() {
    // Unsorted, in this order.
    const HWND mode = Item(IDC_MODE);
    // IP becomes index 0 and SERIAL index 1, the numbers that ModeIndex and SelectMode deal in.
    for (const wchar_t* entry : {L"IP", L"SERIAL"})
        ::SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    const HWND ports = Item(IDC_COM_PORTS);
    // Added in index order, so a port's place in the list is also its index for ComPortName.
    for (int index = 0; index < kComPortCount; ++index) {
        const std::wstring name = WideText(ComPortName(index));
        ::SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // The list opens with all its ports in view.
    ::SendMessageW(ports, CB_SETMINVISIBLE, kComPortCount, 0);
}

void CQuelvarDlg::CreateComPortToolTip() {
    m_toolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is a window handle rather than a number, and the tool tip watches that control's mouse
    // messages itself, so nothing has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // The window that is sent TTN_GETDISPINFOW, which brings the request to OnNotify.
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(Item(IDC_COM_PORTS));
    // Asked for each time it shows (OnNotify): ports come and go.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND CQuelvarDlg::Control(WindowControl control) const {
    switch (control) {
    case WindowControl::Browse:
        return Item(IDC_BROWSE);
    case WindowControl::Upload:
        return Item(IDC_UPLOAD);
    case WindowControl::About:
        return Item(IDC_ABOUT);
    case WindowControl::Quit:
        return Item(IDOK);
    case WindowControl::FilePath:
        return Item(IDC_FILE_PATH);
    case WindowControl::IpAddress:
        return Item(IDC_IP_ADDRESS);
    case WindowControl::Mode:
        return Item(IDC_MODE);
    case WindowControl::ComPorts:
        return Item(IDC_COM_PORTS);
    }
    // Reached by a value outside the cases above, so that each path returns a handle.
    return Item(IDC_UPLOAD);
}

HWND CQuelvarDlg::StepIcon(UploadStep step) const {
    switch (step) {
    case STEP_LINK:
        return Item(IDC_LINK_TEST_ICON);
    case STEP_CHECK:
        return Item(IDC_LOCAL_CHECK_ICON);
    case STEP_ERASE:
        return Item(IDC_ERASED_ICON);
    case STEP_SEND:
        return Item(IDC_RECEIVED_ICON);
    case STEP_FLASH:
        return Item(IDC_FLASHED_ICON);
    }
    return Item(IDC_LINK_TEST_ICON);
}

} // namespace quelvar

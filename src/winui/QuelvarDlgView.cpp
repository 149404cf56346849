// The main window drawing what the window logic says.
#include "windows/WideText.h"
#include "winui/AboutDlg.h"
#include "winui/FileOpenDialog.h"
#include "winui/Icons.h"
#include "winui/MessageBoxes.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>

namespace quelvar {

namespace {

// The icons a control shows are this many pixels a side.
constexpr int kStepIconSize = 32;
constexpr int kUploadFaceSize = 32;
constexpr int kAboutFaceSize = 32;
constexpr int kQuitFaceSize = 16;

// Reads a control's text as UTF-8, the form the window logic works with. An empty control gives an
// empty string.
std::string ControlText(HWND control) {
    // One more than the length, for the terminator GetWindowTextW writes: a text of 5 characters
    // gets a buffer of 6.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    // The reported length may be more than the real one, so the string is cut to the count
    // actually copied, which leaves out the terminator.
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

void SetButtonFace(HWND button, int iconId, int size) {
    ::SendMessageW(button, BM_SETIMAGE, IMAGE_ICON,
                   reinterpret_cast<LPARAM>(LoadIconResource(iconId, size)));
}

} // namespace

void CQuelvarDlg::EnableControl(WindowControl control, bool enabled) {
    ::EnableWindow(Control(control), enabled ? TRUE : FALSE);
}

bool CQuelvarDlg::IsControlEnabled(WindowControl control) const {
    return ::IsWindowEnabled(Control(control)) != FALSE;
}

void CQuelvarDlg::EnableCloseCommand(bool enabled) {
    // The title bar's close button and Alt+F4 follow the system menu's command.
    ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE,
                     MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The state picks the icon and the step picks the control, so each of the five icons changes
// independently of the others.
void CQuelvarDlg::ShowStepState(UploadStep step, StepState state) {
    ::SendMessageW(
        StepIcon(step), STM_SETICON,
        reinterpret_cast<WPARAM>(LoadIconResource(StepStateIconId(state), kStepIconSize)), 0);
}

void CQuelvarDlg::ShowStatusText(const std::string& text) {
    ::SetWindowTextW(Item(IDC_STATUS), WideText(text).c_str());
}

void CQuelvarDlg::ShowProgress(const ProgressBarView& bar) {
    m_progressBar.Show(bar);
}

// One of the two inputs is shown and the other hidden in the same call, so they do not appear
// together. The hidden one keeps its contents.
void CQuelvarDlg::ShowAddressInput(bool comPortList, const std::string& label) {
    ::ShowWindow(Item(IDC_COM_PORTS), comPortList ? SW_SHOW : SW_HIDE);
    ::ShowWindow(Item(IDC_IP_ADDRESS), comPortList ? SW_HIDE : SW_SHOW);
    ::SetWindowTextW(Item(IDC_ADDRESS_LABEL), WideText(label).c_str());
}

void CQuelvarDlg::SetComPortToolTip(const std::string& text) {
    // Handed to the tool tip when it asks (OnNotify).
    m_comPortToolTip = WideText(text);
}

// m_hIcon also serves PaintMinimised and WM_QUERYDRAGICON, so the minimised picture matches the
// icon set here.
void CQuelvarDlg::ShowButtonFaces() {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
    SetButtonFace(Item(IDOK), IDI_QUIT, kQuitFaceSize);
    SetButtonFace(Item(IDC_UPLOAD), IDI_UPLOAD, kUploadFaceSize);
    SetButtonFace(Item(IDC_ABOUT), IDI_ABOUT, kAboutFaceSize);
}

std::string CQuelvarDlg::FilePathText() const {
    return ControlText(Item(IDC_FILE_PATH));
}

void CQuelvarDlg::SetFilePathText(const std::string& path) {
    ::SetWindowTextW(Item(IDC_FILE_PATH), WideText(path).c_str());
}

void CQuelvarDlg::FocusFilePath() {
    ::SetFocus(Item(IDC_FILE_PATH));
}

std::string CQuelvarDlg::ModuleAddressText() const {
    // A blank number reads 0.
    DWORD address = 0;
    ::SendMessageW(Item(IDC_IP_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    char dotted[16];
    // The control packs the first number into the highest byte: 0xC0A80001 gives 192.168.0.1.
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", static_cast<int>(FIRST_IPADDRESS(address)),
                  static_cast<int>(SECOND_IPADDRESS(address)),
                  static_cast<int>(THIRD_IPADDRESS(address)),
                  static_cast<int>(FOURTH_IPADDRESS(address)));
    return dotted;
}

int CQuelvarDlg::ModeIndex() const {
    // With nothing selected the answer is CB_ERR, which comes back as -1.
    return static_cast<int>(::SendMessageW(Item(IDC_MODE), CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so a selection made here does not come back through
// OnCommand. The caller has to do whatever should follow from the new mode.
void CQuelvarDlg::SelectMode(int index) {
    ::SendMessageW(Item(IDC_MODE), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The index counts from 0 in the order FillLists added the ports; -1 means that none is selected.
int CQuelvarDlg::ComPortIndex() const {
    return static_cast<int>(::SendMessageW(Item(IDC_COM_PORTS), CB_GETCURSEL, 0, 0));
}

void CQuelvarDlg::SelectComPort(int index) {
    ::SendMessageW(Item(IDC_COM_PORTS), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::optional<std::string> CQuelvarDlg::ChooseFile(const FileChoice& choice) {
    return ChooseFileToOpen(m_hWnd, choice);
}

void CQuelvarDlg::ShowMessageBox(MessageKind kind, const std::string& caption,
                                 const std::string& text) {
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no window handle, instead of the free function. The same holds for the next two methods.
    quelvar::ShowMessageBox(m_hWnd, kind, caption, text);
}

void CQuelvarDlg::ShowSocketLayerFailure() {
    quelvar::ShowSocketLayerFailure(m_hWnd);
}

void CQuelvarDlg::ShowAboutBox() {
    quelvar::ShowAboutBox(m_hWnd);
}

// The panel is a member, so the reference holds for as long as this object does, even after
// OnDestroy has detached the panel from its control.
ILogPanel& CQuelvarDlg::Log() {
    return m_logPanel;
}

} // namespace quelvar

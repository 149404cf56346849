#include "winui/LogPanel.h"

#include "windows/WideText.h"

namespace quelvar {

void LogPanel::Attach(HWND edit) {
    m_edit = edit;
    // 0: as much as the control can hold, instead of its default of some 30,000 characters.
    if (m_edit != nullptr)
        ::SendMessageW(m_edit, EM_LIMITTEXT, 0, 0);
}

void LogPanel::AddLogLine(const std::string& stamp, const std::string& text, bool first) {
    AppendText(LogLineText(stamp, text, first));
}

void LogPanel::EndLogLine() {
    AppendText(kLogLineBreak);
}

void LogPanel::AppendText(const std::string& text) {
    if (m_edit == nullptr)
        return;
    const std::wstring wide = WideText(text);
    // Written where the text ends; what the user had selected stays selected.
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    ::SendMessageW(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                   reinterpret_cast<LPARAM>(&selectionEnd));
    const LRESULT end = ::GetWindowTextLengthW(m_edit);
    ::SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    ::SendMessageW(m_edit, EM_SETSEL, selectionStart, static_cast<LPARAM>(selectionEnd));
    // Down by the whole line count: the last line comes into view wherever the view was.
    const LRESULT lines = ::SendMessageW(m_edit, EM_GETLINECOUNT, 0, 0);
    ::SendMessageW(m_edit, EM_LINESCROLL, 0, lines);
}

} // namespace quelvar

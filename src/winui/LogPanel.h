#pragma once

#include "upload/Logger.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace quelvar {

// The window's log: its read-only multi-line edit control, written on the window's thread.
// Each line is appended at the end, so a long session never rewrites what is shown, and
// the last line is brought into view; the user's selection stays.
class LogPanel : public ILogPanel {
public:
    // The edit control (null: none any more); lifts its text limit, which would cut a long
    // log short.
    void Attach(HWND edit);

    void AddLogLine(const std::string& stamp, const std::string& text, bool first) override;
    void EndLogLine() override;

private:
    void AppendText(const std::string& text);

    HWND m_edit = nullptr;
};

} // namespace quelvar

#pragma once

#include "cli/ConsoleHostBase.h"
#include "cli/TerminalProgress.h"

#include <cstdio>
#include <string>

namespace quelvar::cli {

// The upload host for a person at a console. On `out`: each log line as the log panel
// shows it, "Status: TEXT" for each status change, and the message as "Caption: text", one
// line each (CR LF inside a text starts a new line). The progress goes to `progress` when
// there is one (a terminal); the icons, having the log lines beside them, are not shown.
class ConsoleHost final : public ConsoleHostBase {
public:
    ConsoleHost(UploadTarget target, std::FILE* out, TerminalProgress* progress)
        : ConsoleHostBase(std::move(target)), m_out(out), m_progress(progress) {}

    void LockWindow() override {}
    void UnlockWindow() override;
    void SetStepIcon(UploadStep, StepState) override {}
    void SetStatusText(const std::string& text) override;
    void StartBusyProgress() override;
    void StopBusyProgress() override;
    void SetProgressRange(std::size_t maximum) override;
    void SetProgressPos(std::size_t position) override;

private:
    void OnLogLine(const std::string& line, std::size_t stampLength) override;
    void OnEndLine() override;
    void PrintMessage(const std::string& text, const std::string& caption,
                      MessageKind kind) override;

    void Print(const std::string& lines);

    std::FILE* m_out;
    TerminalProgress* m_progress;
};

} // namespace quelvar::cli

#pragma once

#include "cli/ConsoleHostBase.h"
#include "cli/SharedOutput.h"
#include "cli/TerminalProgress.h"

#include <cstdio>
#include <string>

namespace quelvar::cli {

// The upload host for a person at a console. On `out`, one line each, in the order the
// run makes them: each log line as the log panel shows it, "Status: TEXT" for each status
// change, "Steps pending: Link test, Erased, ..." when the run starts (the window sets
// every icon to pending), "Step Erased: done" (or failed) for each icon, and the message
// as "Error: Caption: text" or "Information: Caption: text" (CR LF inside a text starts a
// new line). The progress goes to `progress` when there is one (a terminal).
class ConsoleHost final : public ConsoleHostBase {
public:
    ConsoleHost(UploadTarget target, std::FILE* out, TerminalProgress* progress)
        : ConsoleHostBase(std::move(target)), m_out(out), m_progress(progress) {}
    // The run of one module beside others: its lines go to `out` marked with `targetName`,
    // and there is no progress bar.
    ConsoleHost(UploadTarget target, SharedOutput& out, const std::string& targetName)
        : ConsoleHostBase(std::move(target)), m_out(out.File()), m_progress(nullptr),
          m_shared(&out), m_prefix(LinePrefix(targetName)) {}

    void LockWindow() override;
    void UnlockWindow() override;
    void SetStepIcon(UploadStep step, StepState state) override;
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
    SharedOutput* m_shared = nullptr;
    std::string m_prefix;
};

} // namespace quelvar::cli

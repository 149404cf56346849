#pragma once

#include "cli/ConsoleHostBase.h"
#include "cli/SharedOutput.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace quelvar::cli {

// The upload host for scripts and other programs: every host operation and every log line
// as one JSON object on a line of `out`, in call order (the schema is in the user guide and
// quelvar-cli(1)). Each line is written out at once, except the record positions, which are written
// out at most every 50 ms (and with the next other line), so a long upload does not pay a system
// call per record.
class JsonHost final : public ConsoleHostBase {
public:
    JsonHost(UploadTarget target, std::FILE* out)
        : ConsoleHostBase(std::move(target)), m_out(out) {}
    // The run of one module beside others: every object also names the module, as
    // "target":NAME after its "event" member, and whole lines go to `out` under its lock.
    JsonHost(UploadTarget target, SharedOutput& out, const std::string& targetName);

    // The run's result, the last line: its code (the exit code), after a failure what failed
    // and why, and after a cancellation the step it stopped at and what that left the module
    // doing.
    void Result(const std::optional<UploadOutcome>& outcome);

    void LockWindow() override;
    void UnlockWindow() override { Emit(R"({"event":"unlock"})"); }
    void SetStepIcon(UploadStep step, StepState state) override;
    void SetStatusText(const std::string& text) override;
    void StartBusyProgress() override { Emit(R"({"event":"progress","op":"busy_start"})"); }
    void StopBusyProgress() override { Emit(R"({"event":"progress","op":"busy_stop"})"); }
    void SetProgressRange(std::size_t maximum) override;
    void SetProgressPos(std::size_t position) override;

private:
    void OnLogLine(const std::string& line, std::size_t stampLength) override;
    void OnEndLine() override { Emit(R"({"event":"endline"})"); }
    void PrintMessage(const std::string& text, const std::string& caption,
                      MessageKind kind) override;

    // Writes one line; out at once unless `deferrable`.
    void Emit(const std::string& object, bool deferrable = false);

    std::FILE* m_out;
    SharedOutput* m_shared = nullptr;
    std::string m_targetMember; // ,"target":NAME
    std::chrono::steady_clock::time_point m_lastFlush{};
};

} // namespace quelvar::cli

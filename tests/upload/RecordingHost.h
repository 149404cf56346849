#pragma once

#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "upload/UploadOutcome.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::test {

// A front end that writes down every host operation and every log line, in call order,
// as one text each: "lock", "status Test Link...", "icon Erased done", "busy start",
// "range 4", "pos 0", "log Erase -> OK", "endline", "message error CAPTION | TEXT", ...
// Its log has no time stamps, so the trace is exact.
class RecordingHost final : public IUploadHost, public ILogPanel {
public:
    RecordingHost() : m_logger(this, [](std::tm&) { return false; }) {}

    std::string path;
    std::string address = "127.0.0.1";
    int comPortIndex = 0;
    // Run when the status line is set to this text, before the step goes on: a test can
    // take the port away from under a step.
    std::map<std::string, std::function<void()>> onStatus;
    // Run when the bar is set to a position, before the step goes on.
    std::function<void(std::size_t position)> onPos;

    CLogger& Logger() { return m_logger; }
    const std::vector<std::string>& Trace() const { return m_trace; }
    const std::string& PanelText() const { return m_panel; }
    void ClearTrace() { m_trace.clear(); }

    std::string GetFirmwarePath() override { return path; }
    std::string GetModuleAddress() override { return address; }
    int GetComPortIndex() override { return comPortIndex; }
    void LockWindow() override { m_trace.push_back("lock"); }
    void UnlockWindow() override { m_trace.push_back("unlock"); }
    void SetStepIcon(UploadStep step, StepState state) override;
    void SetStatusText(const std::string& text) override;
    void StartBusyProgress() override { m_trace.push_back("busy start"); }
    void StopBusyProgress() override { m_trace.push_back("busy stop"); }
    void SetProgressRange(std::size_t maximum) override {
        m_trace.push_back("range " + std::to_string(maximum));
    }
    void SetProgressPos(std::size_t position) override {
        m_trace.push_back("pos " + std::to_string(position));
        if (onPos)
            onPos(position);
    }
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageKind kind) override;

    // Kept aside, not in the trace: the run's texts are all in the trace.
    void ReportOutcome(const UploadOutcome& outcome) override { m_outcomes.push_back(outcome); }
    // Every outcome reported, one per run.
    const std::vector<UploadOutcome>& Outcomes() const { return m_outcomes; }
    // The last run's result as a process reports it: 0 after a success, 1 after a
    // failure; -1 before any outcome.
    int LastResult() const {
        return m_outcomes.empty() ? -1 : (m_outcomes.back().succeeded ? 0 : 1);
    }

    void AddLogLine(const std::string& stamp, const std::string& text, bool first) override;
    void EndLogLine() override;

private:
    CLogger m_logger;
    std::vector<std::string> m_trace;
    std::string m_panel;
    std::vector<UploadOutcome> m_outcomes;
};

} // namespace quelvar::test

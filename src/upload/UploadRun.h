#pragma once

#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "upload/UploadOutcome.h"

#include <functional>
#include <optional>
#include <string>

namespace quelvar {

// How a step that failed is reported: the status line, the log line, the message box.
struct StepFailure {
    std::string status;
    std::string reasonLine;
    std::string boxText;
    std::string caption;
    // The message box before "Firmware loading fails" is logged, instead of after it.
    bool boxFirst = false;
};

// The frame shared by the network and the serial upload: the start, the report of each
// step, and the end of the run, on its host and its log.
class UploadRun {
public:
    // The run's result.
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = 1;

    UploadRun(IUploadHost& host, CLogger& logger, UploadLink link)
        : m_host(host), m_logger(logger) {
        m_outcome.link = link;
    }

    IUploadHost& Host() { return m_host; }

    // What the run works with, filled in by its steps as they learn it.
    UploadOutcome& Outcome() { return m_outcome; }

    // Locks the host, starts a new paragraph of the log, makes the bar busy.
    void Begin();

    // Called once, before the run's last report (a step's failure or the success): what
    // the run still holds of its link is let go before the user is shown the outcome.
    void ReleaseBeforeReport(std::function<void()> release) { m_release = std::move(release); }

    void Log(const std::string& line) { m_logger.AddLine(line); }

    // The step's icon to done and its OK line.
    void StepDone(UploadStep step, const std::string& okLine);

    // Reports the failure and unlocks the host; returns the run's result, 1. The busy bar
    // is stopped first unless the records were being sent (the bar is counted then).
    // `reply` is the link's result that failed the step, `cause` what lies behind it.
    int StepFailed(UploadStep step, const StepFailure& failure,
                   std::optional<ModuleReply> reply = std::nullopt, LinkCause cause = {});

    // The run's success report; returns its result, 0.
    int Succeeded();

private:
    void Release();

    IUploadHost& m_host;
    CLogger& m_logger;
    std::function<void()> m_release;
    UploadOutcome m_outcome;
};

} // namespace quelvar

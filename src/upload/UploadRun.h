#pragma once

#include "link/CancelRequest.h"
#include "link/FailureTable.h"
#include "link/ModuleLink.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "upload/UploadOutcome.h"

#include <string>

namespace quelvar {

// The frame of every upload: the start, the report of each step, and the end of the run,
// on its host and its log, whichever link it goes over. A run given a cancellation request
// can also end cancelled; without one (the window's runs) it never does.
class UploadRun {
public:
    UploadRun(IUploadHost& host, CLogger& logger, ModuleLink& link,
              const CancelRequest* cancel = nullptr)
        : m_host(host), m_logger(logger), m_link(link), m_cancel(cancel) {}

    IUploadHost& Host() { return m_host; }

    // What the run works with, filled in by its steps as they learn it.
    UploadOutcome& Outcome() { return m_outcome; }

    // Locks the host, starts a new paragraph of the log, makes the bar busy.
    void Begin();

    // A line of the run's log.
    void LogLine(const std::string& line) { m_logger.AddLine(line); }

    // The step's icon to done and its OK line.
    void StepDone(UploadStep step, const std::string& okLine);

    // Reports the failure of a step that asked the module, then unlocks the host. The busy
    // bar is stopped first unless the records were being sent (the bar is counted then).
    // A step that got no reply while a cancellation was requested was cut short by it: the
    // run is reported cancelled at that step instead.
    void StepFailed(UploadStep step, const LinkFailure& failure);

    // The same for a step that did not ask the module (the local check).
    void StepFailed(UploadStep step, const StepFailure& failure);

    // The run's success report.
    void Succeeded();

    // Before the exchange of `step`: when a cancellation has been requested, reports the run
    // cancelled at that step and returns true.
    bool CancelledBefore(UploadStep step);

    // Reports the run cancelled at `step`, then unlocks the host. There is no message box:
    // the user asked for the end.
    void Cancelled(UploadStep step);

private:
    // The link lets go of what it holds, so that the port is free while the user reads the
    // outcome, and tells what it worked with.
    void EndLink();

    // How the log names a step in its lines: "Firmware sending -> ...".
    const char* StepLogName(UploadStep step) const;

    IUploadHost& m_host;
    CLogger& m_logger;
    ModuleLink& m_link;
    const CancelRequest* m_cancel;
    UploadOutcome m_outcome;
};

} // namespace quelvar

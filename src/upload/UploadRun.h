#pragma once

#include "link/FailureTable.h"
#include "link/ModuleLink.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "upload/UploadOutcome.h"

#include <string>

namespace quelvar {

// The frame of every upload: the start, the report of each step, and the end of the run,
// on its host and its log, whichever link it goes over.
class UploadRun {
public:
    UploadRun(IUploadHost& host, CLogger& logger, ModuleLink& link)
        : m_host(host), m_logger(logger), m_link(link) {}

    IUploadHost& Host() { return m_host; }

    // What the run works with, filled in by its steps as they learn it.
    UploadOutcome& Outcome() { return m_outcome; }

    // Locks the host, starts a new paragraph of the log, makes the bar busy.
    void Begin();

    // The step's icon to done and its OK line.
    void StepDone(UploadStep step, const std::string& okLine);

    // Reports the failure of a step that asked the module, then unlocks the host. The busy
    // bar is stopped first unless the records were being sent (the bar is counted then).
    void StepFailed(UploadStep step, const LinkFailure& failure);

    // The same for a step that did not ask the module (the local check).
    void StepFailed(UploadStep step, const StepFailure& failure);

    // The run's success report.
    void Succeeded();

private:
    // The link lets go of what it holds, so that the port is free while the user reads the
    // outcome, and tells what it worked with.
    void EndLink();

    IUploadHost& m_host;
    CLogger& m_logger;
    ModuleLink& m_link;
    UploadOutcome m_outcome;
};

} // namespace quelvar

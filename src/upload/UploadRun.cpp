#include "upload/UploadRun.h"

#include <utility>

namespace quelvar {

void UploadRun::Begin() {
    m_host.LockWindow();
    m_logger.EndLine();
    m_logger.AddLine("Start loading firmware");
    m_host.StartBusyProgress();
}

void UploadRun::StepDone(UploadStep step, const std::string& okLine) {
    m_host.SetStepIcon(step, STEP_DONE);
    m_logger.AddLine(okLine);
}

void UploadRun::Release() {
    if (m_release)
        std::exchange(m_release, nullptr)();
}

int UploadRun::StepFailed(UploadStep step, const StepFailure& failure,
                          std::optional<ModuleReply> reply, LinkCause cause) {
    Release();
    m_outcome.failedStep = step;
    m_outcome.reply = reply;
    m_outcome.cause = std::move(cause);
    if (step != STEP_SEND)
        m_host.StopBusyProgress();
    m_host.SetStepIcon(step, STEP_FAILED);
    m_host.SetStatusText(failure.status);
    m_logger.AddLine(failure.reasonLine);
    if (failure.boxFirst) {
        m_host.ShowMessage(failure.boxText, failure.caption, MessageKind::Error);
        m_logger.AddLine("Firmware loading fails");
        m_host.ReportOutcome(m_outcome);
    } else {
        m_logger.AddLine("Firmware loading fails");
        m_host.ReportOutcome(m_outcome);
        m_host.ShowMessage(failure.boxText, failure.caption, MessageKind::Error);
    }
    m_host.UnlockWindow();
    return kFailed;
}

int UploadRun::Succeeded() {
    Release();
    m_outcome.succeeded = true;
    m_host.SetStatusText("Firmware loaded...");
    m_logger.AddLine("Firmware loading succeed");
    m_host.ReportOutcome(m_outcome);
    m_host.ShowMessage("Firmware loading succeed", "Success", MessageKind::Information);
    m_host.UnlockWindow();
    return kSucceeded;
}

} // namespace quelvar

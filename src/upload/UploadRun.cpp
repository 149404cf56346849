/*
 * Reports an upload to its host and log, from the lock to the unlock. Begin locks the host; a
 * failure, a success and a cancellation each end by unlocking it, so a run has to reach exactly
 * one of these ends. All of them go through EndLink first, so the link is released and its facts
 * are in the outcome before ReportOutcome hands that to the host.
 */
#include "upload/UploadRun.h"

#include <string>

namespace quelvar {

const char* UploadRun::StepLogName(UploadStep step) const {
    switch (step) {
    case STEP_LINK:
        return m_link.StepTexts().findName;
    case STEP_CHECK:
        return "Local firmware check";
    case STEP_ERASE:
        return "Flash buffer erase";
    case STEP_SEND:
        return "Firmware sending";
    case STEP_FLASH:
        return "Firmware flashing";
    }
    return "";
}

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

void UploadRun::EndLink() {
    m_link.Release();
    // The cast assigns only the LinkFacts base of the outcome; the reply and cause that a failed
    // step has already stored stay as they are.
    static_cast<LinkFacts&>(m_outcome) = m_link.Facts();
}

void UploadRun::StepFailed(UploadStep step, const LinkFailure& failure) {
    // Both conditions are needed: a step that did get a reply from the module is reported as
    // failed even when a cancellation has been requested meanwhile.
    if (failure.reply == REPLY_NONE && CancelRequested(m_cancel))
        return Cancelled(step);
    m_outcome.reply = failure.reply;
    m_outcome.cause = failure.cause;
    StepFailed(step, failure.report);
}

void UploadRun::StepFailed(UploadStep step, const StepFailure& failure) {
    EndLink();
    m_outcome.failedStep = step;
    if (step != STEP_SEND)
        m_host.StopBusyProgress();
    m_host.SetStepIcon(step, STEP_FAILED);
    m_host.SetStatusText(failure.status);
    m_logger.AddLine(failure.reasonLine);
    // The flag moves only the message box, which may hold the run until the user closes it. The
    // closing log line and ReportOutcome stay together in both orders.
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
}

void UploadRun::Succeeded() {
    EndLink();
    m_outcome.succeeded = true;
    m_host.SetStatusText("Firmware loaded...");
    m_logger.AddLine("Firmware loading succeed");
    m_host.ReportOutcome(m_outcome);
    m_host.ShowMessage("Firmware loading succeed", "Success", MessageKind::Information);
    m_host.UnlockWindow();
}

bool UploadRun::CancelledBefore(UploadStep step) {
    if (!CancelRequested(m_cancel))
        return false;
    Cancelled(step);
    return true;
}

void UploadRun::Cancelled(UploadStep step) {
    EndLink();
    m_outcome.cancelledStep = step;
    if (step != STEP_SEND)
        m_host.StopBusyProgress();
    m_host.SetStatusText("Firmware loading cancelled...");
    m_logger.AddLine(std::string(StepLogName(step)) + " -> Cancelled");
    m_logger.AddLine("Firmware loading cancelled");
    m_host.ReportOutcome(m_outcome);
    m_host.UnlockWindow();
}

} // namespace quelvar

/*
 * Puts the end of a module's run into words for the summary and the log. OutcomeText looks for a
 * missing outcome first, then for success, cancellation and failure; the run's last message is
 * added only when the run failed or never started.
 */
#include "cli/TargetResult.h"

#include "cli/CancelNotice.h"
#include "cli/OneLine.h"
#include "upload/ProgressEstimate.h"

namespace quelvar::cli {

namespace {

std::string MessageText(const TargetResult& result) {
    if (!result.message)
        return {};
    return OneLine(result.message->caption + ": " + result.message->text);
}

} // namespace

bool Loaded(const TargetResult& result) {
    return result.outcome && result.outcome->succeeded;
}

std::string OutcomeText(const TargetResult& result) {
    if (!result.outcome) {
        std::string text = "NOT STARTED";
        const std::string message = MessageText(result);
        if (!message.empty())
            text += ": " + message;
        return text;
    }
    const UploadOutcome& outcome = *result.outcome;
    if (outcome.succeeded)
        return "OK";
    if (outcome.cancelledStep)
        return std::string("CANCELLED at ") + StepLabel(*outcome.cancelledStep) + ": " +
               CancelledModuleState(outcome);
    // Without a failed step the message follows directly, as in "FAILED: caption: text".
    std::string text = "FAILED";
    if (outcome.failedStep)
        text += std::string(" at ") + StepLabel(*outcome.failedStep);
    const std::string message = MessageText(result);
    if (!message.empty())
        text += ": " + message;
    return text;
}

std::string RunTime(const TargetResult& result) {
    // The clock's ticks become seconds with their fraction, so 42500 ms are passed on as 42.5.
    return MinutesSeconds(std::chrono::duration<double>(result.took).count());
}

} // namespace quelvar::cli

/*
 * Puts a cancelled run into words, briefly for the JSON result and as a full line for the user.
 * Both texts turn on whether the end record was sent; the notice also names the step, and its
 * first step reads differently for each link.
 */
#include "cli/CancelNotice.h"

namespace quelvar::cli {

namespace {

// Where the run was when it stopped.
const char* StopPlace(UploadStep step, UploadLink link) {
    switch (step) {
    case STEP_LINK:
        return link == UploadLink::Serial ? "while waiting for the bootloader hook"
                                          : "during the link test";
    case STEP_CHECK:
        return "during the local check";
    case STEP_ERASE:
        return "at the flash buffer erase";
    case STEP_SEND:
        return "while sending the firmware";
    case STEP_FLASH:
        return "while waiting for the module's flashing report";
    }
    return "";
}

} // namespace

// Does not look at cancelledStep: a run that was not cancelled gets one of these texts too, so the
// caller has to know that it was.
const char* CancelledModuleState(const UploadOutcome& outcome) {
    return outcome.endRecordSent ? "module may still be flashing" : "module not told to flash";
}

std::string CancelNotice(const UploadOutcome& outcome) {
    // Must come before the dereference below, which needs a step to be present.
    if (!outcome.cancelledStep)
        return {};
    const UploadStep step = *outcome.cancelledStep;
    std::string notice = std::string("the upload was cancelled ") + StopPlace(step, outcome.link) +
                         " (step " + StepLabel(step) + "): ";
    if (outcome.endRecordSent)
        notice += "the end record was sent, so the module may still be flashing; let it finish "
                  "before you reset it or load again";
    else
        notice += "the end record was not sent, so the module was not told to flash (it "
                  "flashes its buffer only once it has the end record)";
    return notice;
}

} // namespace quelvar::cli

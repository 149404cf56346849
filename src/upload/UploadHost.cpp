/*
 * Turns the upload's step, icon state and message kind values into fixed texts. Neither switch has
 * a default case: a value outside its enum leaves the switch and gets an empty string, never a
 * null pointer.
 */
#include "upload/UploadHost.h"

namespace quelvar {

const char* StepLabel(UploadStep step) {
    switch (step) {
    case STEP_LINK:
        return "Link test";
    case STEP_CHECK:
        return "Local check";
    case STEP_ERASE:
        return "Erased";
    case STEP_SEND:
        return "Received";
    case STEP_FLASH:
        return "Flashed";
    }
    return "";
}

const char* StepStateName(StepState state) {
    switch (state) {
    case STEP_PENDING:
        return "pending";
    case STEP_DONE:
        return "done";
    case STEP_FAILED:
        return "failed";
    }
    return "";
}

const char* MessageKindName(MessageKind kind) {
    return kind == MessageKind::Error ? "error" : "information";
}

} // namespace quelvar

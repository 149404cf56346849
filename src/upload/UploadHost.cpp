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

} // namespace quelvar

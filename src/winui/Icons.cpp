/*
 * Loads shared icons from the program's own resources and maps a step's state to an icon id.
 */
#include "winui/Icons.h"

#include "winui/Resource.h"

namespace quelvar {

HICON LoadIconResource(int id, int size) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                           IMAGE_ICON, size, size, LR_SHARED));
}

int StepStateIconId(StepState state) {
    switch (state) {
    case STEP_DONE:
        return IDI_STEP_DONE;
    case STEP_FAILED:
        return IDI_STEP_FAILED;
    case STEP_PENDING:
        break;
    }
    // Outside the switch, so a value that matches no case also gets the pending icon.
    return IDI_STEP_PENDING;
}

} // namespace quelvar

/*
 * Turns a local check's outcome and fault into text for the user: the system's error, with advice
 * where waiting can help, or the format fault with its place.
 */
#include "firmware/LocalCheckFault.h"

#include "platform/SystemError.h"

namespace quelvar {

std::string DescribeLocalCheckFault(LocalCheckOutcome outcome, const LocalCheckFault& fault) {
    switch (outcome) {
    case LocalCheckOutcome::CannotOpen:
        if (fault.error == 0)
            return "the reason is not known";
        if (fault.error == SystemErrors::kFileChanged)
            return ErrorText(fault.error) +
                   "; wait until the program writing it has finished, and try again";
        if (FileInUseError(fault.error))
            return ErrorText(fault.error) +
                   "; wait until the program that has it open (such as a build still writing "
                   "it) has finished or closed it, and try again";
        return ErrorText(fault.error);
    case LocalCheckOutcome::BadFormat:
        if (!fault.place.empty())
            return fault.place + ": " + fault.what;
        return fault.line == 0 ? fault.what
                               : "line " + std::to_string(fault.line) + ": " + fault.what;
    case LocalCheckOutcome::Valid:
        break;
    }
    // A valid file has no fault to describe.
    return {};
}

} // namespace quelvar

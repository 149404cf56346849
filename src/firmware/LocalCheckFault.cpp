#include "firmware/LocalCheckFault.h"

#include "platform/SystemError.h"

namespace quelvar {

std::string DescribeLocalCheckFault(LocalCheckOutcome outcome, const LocalCheckFault& fault) {
    switch (outcome) {
    case LocalCheckOutcome::CannotOpen:
        return fault.error != 0 ? ErrorText(fault.error) : "the reason is not known";
    case LocalCheckOutcome::BadFormat:
        if (!fault.place.empty())
            return fault.place + ": " + fault.what;
        return fault.line == 0 ? fault.what
                               : "line " + std::to_string(fault.line) + ": " + fault.what;
    case LocalCheckOutcome::Valid:
        break;
    }
    return {};
}

} // namespace quelvar

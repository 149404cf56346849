#include "link/LinkCause.h"

#include <winsock2.h> // and windows.h

namespace quelvar {

// The Windows codes of the conditions that errno names on Linux, into the same kinds.
// Time-outs are not among them: our own deadlines measure those (TimedOutCause).
LinkCause SystemCause(int error, std::string call) {
    LinkCause cause;
    cause.error = error;
    cause.call = std::move(call);
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case WSAEACCES:
        cause.kind = CauseKind::NoPermission;
        break;
    case ERROR_BUSY:
    case ERROR_SHARING_VIOLATION:
    case WSAEADDRINUSE:
        cause.kind = CauseKind::PortInUse;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
        cause.kind = CauseKind::NoDevice;
        break;
    // A UDP socket reports an ICMP "port unreachable" as a reset.
    case WSAECONNREFUSED:
    case WSAECONNRESET:
        cause.kind = CauseKind::Refused;
        break;
    default:
        cause.kind = CauseKind::SystemError;
        break;
    }
    return cause;
}

} // namespace quelvar

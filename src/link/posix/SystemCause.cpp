/*
 * Sorts errno values into the cause kinds a user can act on, keeping the number and the call's
 * name for the report.
 */
#include "link/LinkCause.h"

#include <cerrno>

namespace quelvar {

LinkCause SystemCause(int error, std::string call) {
    LinkCause cause;
    cause.error = error;
    cause.call = std::move(call);
    switch (error) {
    case EACCES:
    case EPERM:
        cause.kind = CauseKind::NoPermission;
        break;
    case EBUSY:
    case EADDRINUSE:
        cause.kind = CauseKind::PortInUse;
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        cause.kind = CauseKind::NoDevice;
        break;
    case ECONNREFUSED:
        cause.kind = CauseKind::Refused;
        break;
    // Even 0 ends here as SystemError, so call this only after a real failure.
    default:
        cause.kind = CauseKind::SystemError;
        break;
    }
    return cause;
}

} // namespace quelvar

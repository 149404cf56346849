#include "link/LinkCause.h"

#include <cerrno>

namespace quelvar {

const char* CauseKindName(CauseKind kind) {
    switch (kind) {
    case CauseKind::None:
        return "none";
    case CauseKind::TimedOut:
        return "timed out";
    case CauseKind::Refused:
        return "refused";
    case CauseKind::PortInUse:
        return "port in use";
    case CauseKind::NoPermission:
        return "no permission";
    case CauseKind::NoDevice:
        return "no device";
    case CauseKind::DeviceGone:
        return "device gone";
    case CauseKind::BadAddress:
        return "bad address";
    case CauseKind::Unexpected:
        return "unexpected reply";
    case CauseKind::SystemError:
        return "system error";
    }
    return "system error";
}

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
    default:
        cause.kind = CauseKind::SystemError;
        break;
    }
    return cause;
}

} // namespace quelvar

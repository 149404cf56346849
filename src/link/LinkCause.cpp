#include "link/LinkCause.h"

#include <cerrno>
#include <iterator>

namespace quelvar {

namespace {

// In the order of CauseKind.
constexpr const char* kCauseKindNames[] = {
    "none",      "timed out",   "refused",     "port in use",      "no permission",
    "no device", "device gone", "bad address", "unexpected reply", "system error",
};
static_assert(std::size(kCauseKindNames) == static_cast<std::size_t>(CauseKind::SystemError) + 1);

} // namespace

const char* CauseKindName(CauseKind kind) {
    return kCauseKindNames[static_cast<std::size_t>(kind)];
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

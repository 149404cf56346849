/*
 * Builds a link cause from the system error, then lets later checks override its kind: a known
 * holder wins over a missing device, which wins over the failure's own kind.
 */
#include "seriallink/PortOpenFailure.h"

namespace quelvar {

LinkCause OpenFailureCause(const PortOpenFailure& failure) {
    LinkCause cause = SystemCause(failure.error, "open");
    cause.device = failure.device;
    if (failure.kind != CauseKind::None)
        cause.kind = failure.kind;
    if (failure.device.empty())
        cause.kind = CauseKind::NoDevice;
    if (failure.holder) {
        cause.kind = CauseKind::PortInUse;
        if (failure.holder->pid == 0)
            cause.lockFile = failure.holder->lockFile;
        else
            cause.holder = DescribeHolder(*failure.holder);
    }
    return cause;
}

} // namespace quelvar

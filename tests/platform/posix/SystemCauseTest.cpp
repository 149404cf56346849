// errno values into the cause kinds that hints are built from.

#include "link/LinkCause.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

// ETIMEDOUT, EINVAL and EMSGSIZE stay plain system errors here. The network exchange gives its
// time-outs, bad addresses and overlong replies their own kinds, so those do not come from this
// mapping.
TEST(SystemCauseTest, EachErrnoGoesToTheKindAUserCanActOn) {
    const struct {
        int error;
        CauseKind kind;
    } rows[] = {
        {EACCES, CauseKind::NoPermission}, {EPERM, CauseKind::NoPermission},
        {EBUSY, CauseKind::PortInUse},     {EADDRINUSE, CauseKind::PortInUse},
        {ENOENT, CauseKind::NoDevice},     {ENODEV, CauseKind::NoDevice},
        {ENXIO, CauseKind::NoDevice},      {ECONNREFUSED, CauseKind::Refused},
        {EIO, CauseKind::SystemError},     {ETIMEDOUT, CauseKind::SystemError},
        {EINVAL, CauseKind::SystemError},  {EMSGSIZE, CauseKind::SystemError},
    };
    for (const auto& row : rows) {
        // The number and the call's name must come through unchanged, whatever kind is chosen.
        const LinkCause cause = SystemCause(row.error, "open");
        EXPECT_EQ(cause.kind, row.kind) << row.error << ": " << CauseKindName(cause.kind);
        EXPECT_EQ(cause.error, row.error);
        EXPECT_EQ(cause.call, "open");
    }
}

} // namespace
} // namespace quelvar

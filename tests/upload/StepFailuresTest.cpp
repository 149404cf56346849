// The one row no module can reach end to end: the hook wait only ever answers ACK, no
// reply or a port error, so its catch-all row is checked on the table itself.

#include "upload/StepFailures.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(StepFailuresTest, AnyOtherHookResultIsAnUnknownError) {
    for (const ModuleReply reply : {REPLY_NAK, REPLY_BAD_FORMAT, REPLY_SOCKET_ERROR}) {
        const StepFailure failure = BootloaderHookFailure(reply, PortText(2));
        EXPECT_EQ(failure.status, "Bootloader hook not received...");
        EXPECT_EQ(failure.reasonLine, "Bootloader hook -> Unknow error");
        EXPECT_EQ(failure.boxText, "Unknown error during bootloader hook waiting");
        EXPECT_EQ(failure.caption, "Unknown error");
        EXPECT_FALSE(failure.boxFirst);
    }
}

} // namespace
} // namespace quelvar

// The adapter list holds the network adapters only, as Windows' does: loopback is not one,
// so its subnet's broadcast address is not refused by the adapters' check.

#include "netlink/BroadcastCheck.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(LoopbackAdapterTest, LoopbackIsNoAdapter) {
    const std::vector<LocalAdapter> adapters = ListLocalAdapters();
    EXPECT_TRUE(std::none_of(adapters.begin(), adapters.end(), [](const LocalAdapter& adapter) {
        return adapter.address == "127.0.0.1";
    }));
    EXPECT_FALSE(IsBroadcastAddress("127.255.255.255"));
}

} // namespace
} // namespace quelvar

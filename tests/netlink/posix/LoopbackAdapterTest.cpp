// Linux lists the loopback interface with the others: its subnet's broadcast address is
// refused like any other adapter's.

#include "netlink/BroadcastCheck.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(LoopbackAdapterTest, LoopbackIsAnAdapterWhoseBroadcastIsRefused) {
    const std::vector<LocalAdapter> adapters = ListLocalAdapters();
    EXPECT_TRUE(std::any_of(adapters.begin(), adapters.end(), [](const LocalAdapter& adapter) {
        return adapter.address == "127.0.0.1";
    }));
    EXPECT_TRUE(IsBroadcastAddress("127.255.255.255"));
}

} // namespace
} // namespace quelvar

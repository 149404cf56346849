/*
 * Pins how dotted text becomes a 32-bit number and which addresses then count as broadcasts. The
 * table tests pass hand-made adapter lists, so their results don't depend on the machine. The last
 * test takes the machine's own list, works out each adapter's broadcast from address and mask, and
 * expects the call without a list to agree.
 */
#include "netlink/BroadcastCheck.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(ParseDottedAddressTest, ReadsEachPartAsAtoiDoes) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"192.168.1.255", 0xC0A801FFu},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"1.2.3.4.5", 0x01020304u},  // the fourth part reads "4.5" as 4
        {" 10.+1.x.7", 0x0A010007u}, // blanks and a sign before digits; no digits is 0
        {"1.2.3.4abc", 0x01020304u},
        {"1.2.3.256", 0x01020300u | 256u}, // not limited to 0..255, nor masked
        {"0.0.0.-1", 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDottedAddress(c.text), c.value) << c.text;
}

TEST(IsBroadcastAddressTest, AllOnesAndDirectedBroadcastsOfTheFirstAddressOfEachAdapter) {
    const std::vector<LocalAdapter> adapters = {
        {"eth0", "192.168.1.10", "255.255.255.0"},
        {"eth1", "10.0.0.5", "255.0.0.0"},
        {"tun0", "172.16.4.4", "255.255.255.255"},
    };
    const struct {
        const char* address;
        bool broadcast;
    } cases[] = {
        {"255.255.255.255", true}, {"192.168.1.255", true},  {"10.255.255.255", true},
        {"172.16.4.4", true}, // a host mask makes the adapter's own address a broadcast
        {"192.168.1.254", false},  {"192.168.2.255", false}, {"192.168.1.10", false},
        {"10.0.0.255", false},     {"0.0.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBroadcastAddress(c.address, adapters), c.broadcast) << c.address;
}

TEST(IsBroadcastAddressTest, AnAdapterWithoutAddressMakesAllOnesInAnySpelling) {
    // Address 0 with mask 0 gives 0 | ~0, all ones, which the five-part text also reads as. With
    // an empty list that spelling has nothing to match, while the plain one still counts.
    const std::vector<LocalAdapter> unconfigured = {{"eth0", "0.0.0.0", "0.0.0.0"}};
    EXPECT_TRUE(IsBroadcastAddress("255.255.255.255.0", unconfigured));
    EXPECT_FALSE(IsBroadcastAddress("255.255.255.255.0", {}));
    EXPECT_TRUE(IsBroadcastAddress("255.255.255.255", {}));
}

TEST(IsBroadcastAddressTest, ThisMachinesAdaptersAreRead) {
    const std::vector<LocalAdapter> adapters = ListLocalAdapters();
    if (adapters.empty())
        GTEST_SKIP() << "this machine has no network adapter but loopback";
    for (const LocalAdapter& adapter : adapters) {
        const std::uint32_t own = ParseDottedAddress(adapter.address);
        const std::uint32_t mask = ParseDottedAddress(adapter.mask);
        const std::uint32_t broadcast = own | ~mask;
        // The check takes text, so the number is split back into bytes, top first: 0xC0A801FF
        // becomes 192.168.1.255.
        const std::string dotted =
            std::to_string(broadcast >> 24) + "." + std::to_string((broadcast >> 16) & 0xFF) + "." +
            std::to_string((broadcast >> 8) & 0xFF) + "." + std::to_string(broadcast & 0xFF);
        EXPECT_TRUE(IsBroadcastAddress(dotted)) << adapter.name << " " << dotted;
    }
    EXPECT_FALSE(IsBroadcastAddress("127.0.0.1"));
}

} // namespace
} // namespace quelvar

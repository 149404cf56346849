// The adapter list read inside a network namespace that the test sets up, so that every
// interface and address in it is known: loopback, interfaces with several addresses, and
// addresses labelled as aliases ("eth0:1").

#include "NetworkNamespace.h"
#include "netlink/BroadcastCheck.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace quelvar {
namespace {

constexpr const char* kHostAddress = "10.221.0.1";
constexpr const char* kInnerAddress = "10.221.0.2";

std::vector<std::tuple<std::string, std::string, std::string>>
Sorted(const std::vector<LocalAdapter>& adapters) {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const LocalAdapter& adapter : adapters)
        rows.emplace_back(adapter.name, adapter.address, adapter.mask);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What Windows' adapter list gives for these interfaces: one adapter per interface with
// its first address, an alias's address being one of its interface's, and no loopback.
TEST(AdapterListTest, ListsEachInterfaceOnceWithItsFirstAddressAndNoLoopback) {
    test::NetworkNamespace bench(kHostAddress, kInnerAddress);
    if (!bench.Ready())
        GTEST_SKIP() << "no network namespace: " << bench.Problem();
    const std::string veth = bench.InnerLink();
    // A second interface whose first address is an alias: named after its interface.
    const std::string other = veth.substr(0, veth.size() - 1) + "a";
    const std::string peer = veth.substr(0, veth.size() - 1) + "b";
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"addr", "add", "10.222.0.2/24", "dev", veth, "label", veth + ":1"},
             {"addr", "add", "10.223.0.2/16", "dev", veth},
             {"link", "add", other, "type", "veth", "peer", "name", peer},
             {"addr", "add", "10.224.0.1/24", "dev", other, "label", other + ":7"},
             {"addr", "add", "10.225.0.1/24", "dev", other},
         })
        ASSERT_EQ(bench.IpInside(step), "");

    // Only the first address's subnet has its broadcast refused; loopback's is not.
    const struct {
        const char* address;
        bool broadcast;
    } cases[] = {
        {"10.221.0.255", true},    {"10.224.0.255", true},     {"10.222.0.255", false},
        {"10.223.255.255", false}, {"127.255.255.255", false},
    };
    std::vector<LocalAdapter> adapters;
    std::vector<bool> refused;
    ASSERT_EQ(bench.RunInside([&] {
        adapters = ListLocalAdapters();
        for (const auto& c : cases)
            refused.push_back(IsBroadcastAddress(c.address));
    }),
              "");

    using Row = std::tuple<std::string, std::string, std::string>;
    std::vector<Row> expected = {Row{veth, kInnerAddress, "255.255.255.0"},
                                 Row{other, "10.224.0.1", "255.255.255.0"}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Sorted(adapters), expected);
    ASSERT_EQ(refused.size(), std::size(cases));
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(refused[i], cases[i].broadcast) << cases[i].address;
}

} // namespace
} // namespace quelvar

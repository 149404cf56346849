// The readings of a dotted address that the run relies on agreeing: the shared reader and
// its written spelling, the broadcast check's own reading, and the socket's.

#include "netlink/DottedAddress.h"

#include "netlink/BroadcastCheck.h"
#include "netlink/UdpSocket.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quelvar {
namespace {

TEST(DottedAddressTest, TheReaderTheBroadcastCheckAndTheSocketReadTheSameNumbers) {
    const struct {
        const char* text;
        DottedNumbers numbers;
        const char* written; // as the window's field and the console give it to the run
    } cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}, "127.0.0.1"},
        {"192.168.1.255", {192, 168, 1, 255}, "192.168.1.255"},
        {"255.255.255.255", {255, 255, 255, 255}, "255.255.255.255"},
        {"10.0.0.5", {10, 0, 0, 5}, "10.0.0.5"},
        {"1.20.100.200", {1, 20, 100, 200}, "1.20.100.200"},
        {"0.0.0.0", {0, 0, 0, 0}, "0.0.0.0"},
        // Leading zeros are decimal digits to every reading here; only the socket refuses them.
        {"010.001.100.099", {10, 1, 100, 99}, "10.1.100.99"},
        {"127.000.0.01", {127, 0, 0, 1}, "127.0.0.1"},
        {"000.000.000.000", {0, 0, 0, 0}, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadDottedAddress(c.text), std::optional<DottedNumbers>(c.numbers));
        EXPECT_EQ(DottedAddressText(c.numbers), c.written);

        const std::uint32_t value = std::uint32_t{c.numbers[0]} << 24 |
                                    std::uint32_t{c.numbers[1]} << 16 |
                                    std::uint32_t{c.numbers[2]} << 8 | c.numbers[3];
        EXPECT_EQ(ParseDottedAddress(c.text), value);
        EXPECT_EQ(ParseDottedAddress(c.written), value);

        // The socket takes the written spelling alone, and never 0.0.0.0.
        const bool connectable = std::string(c.text) == c.written && value != 0;
        CUdpSocket socket;
        const bool opened = socket.Open(0, c.text, 9, 0);
        EXPECT_EQ(!opened && socket.Failure().kind == CauseKind::BadAddress, !connectable);
    }
}

} // namespace
} // namespace quelvar

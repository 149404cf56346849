#include "LoaderPort.h"

#include "netlink/DatagramSocket.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>

namespace quelvar::test {

namespace {

// Below the ports the system hands out to sockets bound to port 0, and below the block the
// Linux test programs share out among themselves (10000 on), so that a Linux test running
// meanwhile does not pick it either.
constexpr unsigned kLowest = 5000;
constexpr unsigned kEnd = 10000;

} // namespace

// A port that the loader's own socket can bind now, picked at random.
std::uint16_t LoaderPort() {
    static std::minstd_rand pick(std::random_device{}());
    std::uniform_int_distribution<unsigned> ports(kLowest, kEnd - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<std::uint16_t>(ports(pick));
        DatagramSocket probe;
        LinkCause failure;
        if (probe.Open(port, {127, 0, 0, 1}, 9, Deadline(std::chrono::milliseconds(200)), failure))
            return port;
    }
    ADD_FAILURE() << "no UDP port between " << kLowest << " and " << kEnd << " can be bound";
    return 0;
}

} // namespace quelvar::test

#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::test {

// A UDP port that nothing holds on any interface at the time of the call, outside the range
// the system hands out to sockets bound to port 0, and from a block of ports that no other
// test program running meanwhile hands out.
std::uint16_t FreeUdpPort();

struct ReceivedDatagram {
    std::string bytes;
    std::string fromAddress;
    std::uint16_t fromPort = 0;
};

// A plain UDP socket on a loopback address, standing in for the loader: it sends requests
// to the module and takes whatever comes back, from whichever sender.
class UdpTestClient {
public:
    explicit UdpTestClient(const std::string& address = "127.0.0.1", std::uint16_t port = 0);

    std::uint16_t Port() const { return m_port; }

    void SendTo(std::uint16_t port, std::string_view bytes,
                const std::string& address = "127.0.0.1");

    // The next datagram, or nothing when none comes within `timeout`.
    std::optional<ReceivedDatagram> Receive(std::chrono::milliseconds timeout);

private:
    UniqueFd m_socket;
    std::uint16_t m_port = 0;
};

} // namespace quelvar::test

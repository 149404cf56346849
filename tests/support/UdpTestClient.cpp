#include "UdpTestClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quelvar::test {

namespace {

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr), 1) << address;
    return endpoint;
}

// The first port the system hands out to sockets bound to port 0.
unsigned FirstEphemeralPort() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned first = 0;
    return range >> first ? first : 0;
}

bool CanBind(std::uint16_t port) {
    const UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in any = Endpoint("0.0.0.0", port);
    return probe.IsValid() &&
           ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

// A block of ports that this program alone hands out among the test programs of this
// network namespace: it is held through an abstract local socket named after the block,
// which the system releases when the program ends. Its ports are handed out in turn.
constexpr unsigned kPortBlockSize = 64;

class PortBlock {
public:
    PortBlock(unsigned lowest, unsigned end) {
        const unsigned blocks = (end - lowest) / kPortBlockSize;
        std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                              static_cast<unsigned>(std::random_device{}()));
        const unsigned start = std::uniform_int_distribution<unsigned>(0, blocks - 1)(pick);
        for (unsigned i = 0; i < blocks && !m_hold.IsValid(); ++i) {
            const unsigned first = lowest + (start + i) % blocks * kPortBlockSize;
            UniqueFd hold(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_un name{};
            name.sun_family = AF_UNIX;
            const std::string text = "quelvar-test-ports-" + std::to_string(first);
            text.copy(name.sun_path + 1, sizeof name.sun_path - 2); // leading NUL: abstract
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
            if (hold.IsValid() &&
                ::bind(hold.Get(), reinterpret_cast<const sockaddr*>(&name), length) == 0) {
                m_hold = std::move(hold);
                m_first = first;
            }
        }
    }

    // The block's next port that can be bound now; none without a block, or when all are
    // taken.
    std::optional<std::uint16_t> Next() const {
        if (!m_hold.IsValid())
            return std::nullopt;
        const std::lock_guard lock(m_mutex);
        for (unsigned tried = 0; tried < kPortBlockSize; ++tried) {
            const auto port = static_cast<std::uint16_t>(m_first + m_next);
            m_next = (m_next + 1) % kPortBlockSize;
            if (CanBind(port))
                return port;
        }
        return std::nullopt;
    }

private:
    UniqueFd m_hold;
    unsigned m_first = 0;
    mutable std::mutex m_mutex;
    mutable unsigned m_next = 0;
};

} // namespace

std::uint16_t FreeUdpPort() {
    // Below the ports the system hands out: an exchange binds its port afresh each time, and
    // in between a socket of another test bound to port 0 could otherwise be given it.
    constexpr unsigned kLowest = 10000;
    const unsigned firstEphemeral = FirstEphemeralPort();
    if (firstEphemeral > kLowest + kPortBlockSize) {
        // Other test programs running at the same time pick from blocks of their own, so
        // none of them can take such a port between two exchanges either.
        static const PortBlock block(kLowest, firstEphemeral);
        if (const std::optional<std::uint16_t> port = block.Next())
            return *port;
        static std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                                     static_cast<unsigned>(std::random_device{}()));
        std::uniform_int_distribution<unsigned> below(kLowest, firstEphemeral - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto port = static_cast<std::uint16_t>(below(pick));
            if (CanBind(port))
                return port;
        }
    }
    UdpTestClient probe("0.0.0.0");
    return probe.Port();
}

UdpTestClient::UdpTestClient(const std::string& address, std::uint16_t port)
    : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in endpoint = Endpoint(address, port);
    if (!m_socket.IsValid() || ::bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&endpoint),
                                      sizeof endpoint) != 0) {
        ADD_FAILURE() << "cannot bind the test client to " << address << ":" << port;
        return;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(bound.sin_port);
}

void UdpTestClient::SendTo(std::uint16_t port, std::string_view bytes, const std::string& address) {
    const sockaddr_in to = Endpoint(address, port);
    const ssize_t sent = ::sendto(m_socket.Get(), bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(sent, static_cast<ssize_t>(bytes.size())) << "sendto: " << errno;
}

std::optional<ReceivedDatagram> UdpTestClient::Receive(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd fd{m_socket.Get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;

        std::vector<char> buffer(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t received = ::recvfrom(m_socket.Get(), buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &length);
        if (received < 0)
            continue; // an ICMP error for an earlier datagram: not a reply
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        return ReceivedDatagram{std::string(buffer.data(), static_cast<std::size_t>(received)),
                                address, ntohs(from.sin_port)};
    }
}

} // namespace quelvar::test

#include "DatagramFlood.h"

#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>

namespace quelvar::test {

namespace {

sockaddr_in Loopback(const char* address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &endpoint.sin_addr);
    return endpoint;
}

UniqueFd BoundSocket(const char* address, std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in local = Loopback(address, port);
    if (!socket.IsValid() ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ADD_FAILURE() << "the flood cannot send from " << address << ":" << port;
        return {};
    }
    return socket;
}

// Bursts of this many datagrams, a millisecond apart: tens of thousands a second, and
// still some CPU time left for the loader and the module on a loaded machine.
constexpr int kBurst = 50;

} // namespace

DatagramFlood::DatagramFlood(std::uint16_t targetPort, std::uint16_t modulePort)
    : m_otherPort(BoundSocket("127.0.0.1", 0)),
      m_otherAddress(BoundSocket("127.0.0.2", modulePort)) {
    if (m_otherPort.IsValid() && m_otherAddress.IsValid())
        m_thread = std::thread([this, targetPort] { Send(targetPort); });
}

DatagramFlood::~DatagramFlood() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DatagramFlood::Send(std::uint16_t targetPort) {
    const std::array<std::string, 5> datagrams = {
        std::string("\x06", 1),    std::string("\x15\0\0\0\0F\0\0\0\0", 10),  std::string(),
        std::string(1500, '\x06'), std::string("\x06\0\0\0\0\0\0\0\0\0", 10),
    };
    const sockaddr_in target = Loopback("127.0.0.1", targetPort);
    const int senders[] = {m_otherPort.Get(), m_otherAddress.Get()};
    std::size_t next = 0;
    while (!m_stop) {
        for (int i = 0; i < kBurst; ++i, ++next) {
            const std::string& datagram = datagrams[next % datagrams.size()];
            // Refusals (no socket bound there between two exchanges) do not stop the flood.
            if (::sendto(senders[next % 2], datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&target), sizeof target) >= 0)
                ++m_sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace quelvar::test

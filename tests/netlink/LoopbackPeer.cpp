/*
 * Gives tests real UDP sockets whose traffic they control byte for byte. LoopbackPeer binds in its
 * constructor and then receives with a timeout or sends on request; ScriptedPeer runs such a peer
 * on a thread that records each request, asks a callback for the reply and sends it to the port
 * the request came from. The request list is shared with the test's thread under a mutex, and an
 * atomic flag ends the loop.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace quelvar::test {

namespace {

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr) != 1)
        throw std::invalid_argument(address);
    return endpoint;
}

// Needed because binding to port 0 lets the kernel pick the port; the number has to be read back
// from the socket.
std::uint16_t BoundPort(int fd) {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    return ntohs(bound.sin_port);
}

} // namespace

std::uint16_t FreeUdpPort() {
    UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in any = Endpoint("0.0.0.0", 0);
    if (::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throw std::runtime_error("no free UDP port");
    return BoundPort(probe.Get());
}

LoopbackPeer::LoopbackPeer(const std::string& address, std::uint16_t port)
    : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in endpoint = Endpoint(address, port);
    if (::bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0)
        throw std::runtime_error("cannot bind the test peer to " + address);
    m_port = BoundPort(m_socket.Get());
}

std::optional<Datagram> LoopbackPeer::Receive(int timeoutMs) {
    pollfd ready{m_socket.Get(), POLLIN, 0};
    // A timeout (0) and a failed poll (negative) both come back as no datagram.
    if (::poll(&ready, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[2048];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    // MSG_DONTWAIT keeps the timeout honest: a socket polled as readable can still have nothing to
    // read, and a blocking call would then hang. A datagram beyond 2048 bytes is cut to the
    // buffer.
    const ssize_t n = ::recvfrom(m_socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sender), &size);
    // Zero is not a failure here: an empty datagram is returned with empty bytes.
    if (n < 0)
        return std::nullopt;
    return Datagram{std::string(buffer, static_cast<std::size_t>(n)), ntohs(sender.sin_port)};
}

void LoopbackPeer::SendTo(std::uint16_t port, const std::string& bytes,
                          const std::string& address) {
    const sockaddr_in target = Endpoint(address, port);
    ::sendto(m_socket.Get(), bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

std::vector<std::string> LoopbackPeer::Drain(int quietMs) {
    std::vector<std::string> received;
    // The wait restarts after each datagram: with quietMs 50 and arrivals at 0, 40 and 80 ms, this
    // returns three at about 130 ms.
    while (const std::optional<Datagram> datagram = Receive(quietMs))
        received.push_back(datagram->bytes);
    return received;
}

ScriptedPeer::ScriptedPeer(Answer answer) : m_answer(std::move(answer)) {
    m_thread = std::thread([this] {
        while (!m_stop) {
            // The short timeout lets the loop look at m_stop again even when no request comes.
            const std::optional<Datagram> request = m_peer.Receive(20);
            if (!request)
                continue;
            std::size_t index;
            {
                // The size before the push is the index, so the first request gets 0. The lock
                // ends before the callback runs, so the callback may itself call Requests().
                const std::lock_guard lock(m_mutex);
                index = m_requests.size();
                m_requests.push_back(request->bytes);
            }
            if (const std::optional<std::string> reply = m_answer(request->bytes, index))
                m_peer.SendTo(request->fromPort, *reply);
        }
    });
}

ScriptedPeer::~ScriptedPeer() {
    // The flag must be set before the join, or the loop would never end; the join must finish
    // before the members the thread uses are destroyed.
    m_stop = true;
    m_thread.join();
}

} // namespace quelvar::test

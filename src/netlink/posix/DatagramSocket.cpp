#include "netlink/DatagramSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quelvar {

namespace {

// How long a bind waits for a port that is held only by a socket already closed. A program
// that looks at this process's open files (lsof, ss -p, a loader naming a serial port's
// holder) keeps each file it looks at alive for the moment of its look; when that file is
// the socket of the exchange before, just closed, the port stays taken until the look
// ends, some microseconds later. A port another program holds stays taken throughout.
constexpr std::chrono::milliseconds kClosedSocketGrace{50};

bool BindOnceFree(int socket, const sockaddr_in& local, const Deadline& deadline) {
    const Deadline grace(kClosedSocketGrace);
    for (;;) {
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
            return true;
        if (errno != EADDRINUSE || grace.Expired() || deadline.Expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

sockaddr_in Endpoint(const DottedNumbers& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    static_assert(sizeof endpoint.sin_addr == std::tuple_size_v<DottedNumbers>);
    // in_addr is in network order: the first number in its first byte.
    std::memcpy(&endpoint.sin_addr, address.data(), address.size());
    return endpoint;
}

bool Failed(LinkCause& failure, LinkCause cause) {
    failure = std::move(cause);
    return false;
}

} // namespace

void DatagramSocket::Close() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

bool DatagramSocket::Open(std::uint16_t localPort, const DottedNumbers& module,
                          std::uint16_t remotePort, const Deadline& deadline, LinkCause& failure) {
    Close();
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return Failed(failure, SystemCause(errno, "socket"));
    m_handle = socket;
    m_module = module;
    m_modulePort = remotePort;

    const sockaddr_in local = Endpoint(DottedNumbers{}, localPort);
    if (!BindOnceFree(socket, local, deadline))
        return Failed(failure, SystemCause(errno, "bind"));
    const sockaddr_in peer = Endpoint(module, remotePort);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return Failed(failure, SystemCause(errno, "connect"));
    return true;
}

bool DatagramSocket::Send(std::string_view payload, LinkCause& failure) {
    ssize_t sent;
    do {
        sent = ::send(static_cast<int>(m_handle), payload.data(), payload.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Failed(failure, SystemCause(errno, "send"));
    if (sent != static_cast<ssize_t>(payload.size()))
        return Failed(failure, SystemCause(EMSGSIZE, "send"));
    return true;
}

std::optional<std::size_t> DatagramSocket::Receive(std::span<std::uint8_t> buffer,
                                                   const Deadline& deadline, LinkCause& failure) {
    const int socket = static_cast<int>(m_handle);
    const sockaddr_in module = Endpoint(m_module, m_modulePort);
    while (true) {
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, deadline.RemainingMs());
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0) {
            Failed(failure, SystemCause(errno, "poll"));
            return std::nullopt;
        }
        if (polled == 0) {
            Failed(failure, TimedOutCause("receive"));
            return std::nullopt;
        }

        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC: the datagram's whole length, so that a longer one is told apart.
        const ssize_t length =
            ::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length < 0) {
            Failed(failure, SystemCause(errno, "receive"));
            return std::nullopt;
        }
        // The connected socket only takes the module's datagrams; one that was queued
        // before the connect may still come from anyone, and is ignored like any stranger.
        if (sender.sin_family != AF_INET || sender.sin_port != module.sin_port ||
            sender.sin_addr.s_addr != module.sin_addr.s_addr) {
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            continue;
        }
        if (static_cast<std::size_t>(length) > buffer.size()) {
            Failed(failure, {.kind = CauseKind::Unexpected, .error = EMSGSIZE, .call = "receive"});
            return std::nullopt;
        }
        return static_cast<std::size_t>(length);
    }
}

} // namespace quelvar

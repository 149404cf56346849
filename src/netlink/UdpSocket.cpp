#include "netlink/UdpSocket.h"

#include "netlink/DottedAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace quelvar {

namespace {

// The address as the window's field and the console write it, read as a C string (up to any
// NUL byte), as a system call would read it.
bool ModuleAddress(const std::string& address, std::uint16_t port, sockaddr_in& module) {
    module = {};
    module.sin_family = AF_INET;
    module.sin_port = htons(port);
    const std::string_view text(address.c_str());
    const std::optional<DottedNumbers> numbers = ReadDottedAddress(text);
    // Only that spelling: inet_aton and inet_addr take "010" for octal, so it names no one address.
    if (!numbers || DottedAddressText(*numbers) != text)
        return false;
    // 0.0.0.0: Linux would connect it to this machine itself, where the module cannot be.
    if (*numbers == DottedNumbers{})
        return false;
    static_assert(sizeof module.sin_addr == std::tuple_size_v<DottedNumbers>);
    // in_addr is in network order: the first number in its first byte.
    std::memcpy(&module.sin_addr, numbers->data(), numbers->size());
    return true;
}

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

} // namespace

bool CUdpSocket::Failed(LinkCause cause) {
    m_failure = std::move(cause);
    return false;
}

bool CUdpSocket::Open(std::uint16_t localPort, const std::string& address, std::uint16_t remotePort,
                      unsigned timeoutMs) {
    Close();
    m_failure = {};
    m_deadline.emplace(std::chrono::milliseconds(timeoutMs));
    // Before any system call: a bad address is the cause, whatever else may fail.
    if (!ModuleAddress(address, remotePort, m_module))
        return Failed({.kind = CauseKind::BadAddress, .error = EINVAL, .call = "connect"});
    m_socket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!m_socket.IsValid())
        return Failed(SystemCause(errno, "socket"));

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    if (!BindOnceFree(m_socket.Get(), local, *m_deadline))
        return Failed(SystemCause(errno, "bind"));
    if (::connect(m_socket.Get(), reinterpret_cast<const sockaddr*>(&m_module), sizeof m_module) !=
        0)
        return Failed(SystemCause(errno, "connect"));
    return true;
}

bool CUdpSocket::SendText(std::string_view payload) {
    ssize_t sent;
    do {
        sent = ::send(m_socket.Get(), payload.data(), payload.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Failed(SystemCause(errno, "send"));
    if (sent != static_cast<ssize_t>(payload.size()))
        return Failed(SystemCause(EMSGSIZE, "send"));
    return true;
}

bool CUdpSocket::FromModule(const sockaddr_in& sender) const {
    return sender.sin_family == AF_INET && sender.sin_port == m_module.sin_port &&
           sender.sin_addr.s_addr == m_module.sin_addr.s_addr;
}

std::optional<std::size_t> CUdpSocket::Receive(ReplyBuffer& buffer, const CancelRequest* cancel) {
    buffer.fill(0);
    while (true) {
        // Once the deadline has passed, a reply already waiting is still taken.
        const int remainingMs = m_deadline ? m_deadline->RemainingMs() : 0;
        // With a cancellation request to watch, the wait goes in slices.
        const int waitMs = cancel ? std::min(remainingMs, kCancelCheckIntervalMs) : remainingMs;
        pollfd ready{m_socket.Get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, waitMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0) {
            Failed(SystemCause(errno, "poll"));
            return std::nullopt;
        }
        if (polled == 0 && cancel != nullptr && waitMs < remainingMs && !cancel->Requested())
            continue;
        if (polled == 0) {
            Failed(TimedOutCause("receive"));
            return std::nullopt;
        }

        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t length =
            ::recvfrom(m_socket.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length < 0) {
            Failed(SystemCause(errno, "receive"));
            return std::nullopt;
        }
        // The connected socket only takes the module's datagrams; one that was queued
        // before the connect may still come from anyone, and is ignored like any stranger.
        if (!FromModule(sender)) {
            buffer.fill(0);
            continue;
        }
        if (static_cast<std::size_t>(length) > buffer.size()) {
            Failed({.kind = CauseKind::Unexpected, .error = EMSGSIZE, .call = "receive"});
            return std::nullopt;
        }
        return static_cast<std::size_t>(length);
    }
}

} // namespace quelvar

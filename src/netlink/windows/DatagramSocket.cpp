#include "netlink/DatagramSocket.h"

#include "netlink/windows/SocketLayerStart.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <winsock2.h>

namespace quelvar {

namespace {

sockaddr_in Endpoint(const DottedNumbers& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = ::htons(port);
    static_assert(sizeof endpoint.sin_addr == std::tuple_size_v<DottedNumbers>);
    // in_addr is in network order: the first number in its first byte.
    std::memcpy(&endpoint.sin_addr, address.data(), address.size());
    return endpoint;
}

bool SameEndpoint(const sockaddr_in& one, const sockaddr_in& other) {
    return one.sin_family == AF_INET && one.sin_port == other.sin_port &&
           one.sin_addr.s_addr == other.sin_addr.s_addr;
}

bool Failed(LinkCause& failure, LinkCause cause) {
    failure = std::move(cause);
    return false;
}

SOCKET AsSocket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Waits until the socket has a datagram or an error to report (an ICMP answer makes it
// readable too), or the deadline passes. 1 ready, 0 at the deadline, SOCKET_ERROR on failure.
int WaitReadable(SOCKET socket, const Deadline& deadline) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    const int remaining = deadline.RemainingMs();
    timeval timeout{remaining / 1000, (remaining % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &timeout);
}

int PendingError(SOCKET socket) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return 0;
    return error;
}

} // namespace

void DatagramSocket::Close() {
    if (m_handle != -1)
        ::closesocket(AsSocket(m_handle));
    m_handle = -1;
}

// One bind, without the POSIX version's short wait for a port that a just closed socket
// still holds: closesocket releases the port before it returns, and no other program keeps
// our sockets alive by looking at them.
bool DatagramSocket::Open(std::uint16_t localPort, const DottedNumbers& module,
                          std::uint16_t remotePort, const Deadline&, LinkCause& failure) {
    Close();
    if (const int error = StartSocketLayer(); error != 0)
        return Failed(failure, SystemCause(error, "WSAStartup"));
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return Failed(failure, SystemCause(::WSAGetLastError(), "socket"));
    m_handle = static_cast<std::intptr_t>(socket);
    m_module = module;
    m_modulePort = remotePort;

    // No other socket may bind the port over ours while we hold it, not even one that asks
    // for address reuse: the module's reply is ours alone.
    const BOOL exclusive = TRUE;
    if (::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0)
        return Failed(failure, SystemCause(::WSAGetLastError(), "setsockopt"));
    const sockaddr_in local = Endpoint(DottedNumbers{}, localPort);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Failed(failure, SystemCause(::WSAGetLastError(), "bind"));
    const sockaddr_in peer = Endpoint(module, remotePort);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return Failed(failure, SystemCause(::WSAGetLastError(), "connect"));
    return true;
}

bool DatagramSocket::Send(std::string_view payload, LinkCause& failure) {
    if (payload.size() > INT_MAX)
        return Failed(failure, SystemCause(WSAEMSGSIZE, "send"));
    const int sent =
        ::send(AsSocket(m_handle), payload.data(), static_cast<int>(payload.size()), 0);
    if (sent == SOCKET_ERROR)
        return Failed(failure, SystemCause(::WSAGetLastError(), "send"));
    if (static_cast<std::size_t>(sent) != payload.size())
        return Failed(failure, SystemCause(WSAEMSGSIZE, "send"));
    return true;
}

std::optional<std::size_t> DatagramSocket::Receive(std::span<std::uint8_t> buffer,
                                                   const Deadline& deadline, LinkCause& failure) {
    const SOCKET socket = AsSocket(m_handle);
    const sockaddr_in module = Endpoint(m_module, m_modulePort);
    const int capacity = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    while (true) {
        const int ready = WaitReadable(socket, deadline);
        if (ready == SOCKET_ERROR) {
            Failed(failure, SystemCause(::WSAGetLastError(), "select"));
            return std::nullopt;
        }
        if (ready == 0) {
            // An error the system kept on the socket without waking the wait (Wine does so
            // with an ICMP "port unreachable") is still why nothing came. Reading it clears it.
            const int pending = PendingError(socket);
            Failed(failure,
                   pending != 0 ? SystemCause(pending, "receive") : TimedOutCause("receive"));
            return std::nullopt;
        }

        sockaddr_in sender{};
        int senderSize = sizeof sender;
        const int length = ::recvfrom(socket, reinterpret_cast<char*>(buffer.data()), capacity, 0,
                                      reinterpret_cast<sockaddr*>(&sender), &senderSize);
        const int error = length == SOCKET_ERROR ? ::WSAGetLastError() : 0;
        if (error == WSAEINTR || error == WSAEWOULDBLOCK)
            continue;
        // The connected socket only takes the module's datagrams; one that was queued
        // before the connect may still come from anyone, and is ignored like any stranger.
        // A datagram too long for the buffer names its sender too (if the system fills it
        // in); an error names none.
        const bool named =
            error == 0 || (error == WSAEMSGSIZE && senderSize >= static_cast<int>(sizeof sender) &&
                           sender.sin_family == AF_INET);
        if (named && !SameEndpoint(sender, module)) {
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            continue;
        }
        // Longer than the buffer: Windows has cut it and says so.
        if (error == WSAEMSGSIZE) {
            Failed(failure, {.kind = CauseKind::Unexpected, .error = error, .call = "receive"});
            return std::nullopt;
        }
        // An ICMP "port unreachable" comes as WSAECONNRESET: Refused, as Linux's
        // ECONNREFUSED is.
        if (error != 0) {
            Failed(failure, SystemCause(error, "receive"));
            return std::nullopt;
        }
        return static_cast<std::size_t>(length);
    }
}

} // namespace quelvar

/*
 * Carries the module's datagrams over a non-blocking IPv4 socket. Bind comes first and records the
 * address and port really obtained; then the caller waits in WaitForDatagram, which also watches
 * the wake signal, and takes one datagram at a time with Receive. Each datagram comes with the
 * local address it was sent to, which the caller hands back to Send so that the reply leaves from
 * there. Addresses stay in network byte order throughout, while ports are in host order outside
 * the socket structures.
 */
#include "module-sim/ModuleSocket.h"

#include "platform/SystemError.h"
#include "posix/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace quelvar::modulesim {

namespace {

sockaddr_in SocketAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, endpoint.address.data(), endpoint.address.size());
    address.sin_port = htons(endpoint.port);
    return address;
}

DottedNumbers Numbers(in_addr address) {
    DottedNumbers numbers;
    std::memcpy(numbers.data(), &address, numbers.size());
    return numbers;
}

Endpoint EndpointOf(const sockaddr_in& address) {
    return {Numbers(address.sin_addr), ntohs(address.sin_port)};
}

} // namespace

struct ModuleSocket::System {
    UniqueFd socket;
    Endpoint local; // as bound: the port the system chose for port 0
};

ModuleSocket::ModuleSocket() : m_system(std::make_unique<System>()) {}
// Defaulted here, where System is complete, because unique_ptr needs the whole type to delete it.
// A moved-from object has no System, which IsValid and Close allow for; the other methods need
// one.
ModuleSocket::~ModuleSocket() = default;
ModuleSocket::ModuleSocket(ModuleSocket&&) noexcept = default;
ModuleSocket& ModuleSocket::operator=(ModuleSocket&&) noexcept = default;

// Works on a local descriptor and stores it only at the end, so a failed call leaves an earlier
// socket and its Local() in place. That earlier socket also holds its port during the call, so
// Close comes first when the same port is to be bound again.
bool ModuleSocket::Bind(const Endpoint& local, std::string& error) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsValid()) {
        error = "socket: " + ErrorText(errno);
        return false;
    }
    // On a socket bound to every interface this reports the address each request was
    // sent to, so that the reply can leave from that same address.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    const sockaddr_in address = SocketAddress(local);
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot bind " + EndpointText(local) + ": " + ErrorText(errno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
    m_system->socket = std::move(socket);
    m_system->local = EndpointOf(bound);
    return true;
}

bool ModuleSocket::IsValid() const {
    return m_system && m_system->socket.IsValid();
}

void ModuleSocket::Close() {
    if (!m_system)
        return;
    m_system->socket.Reset();
    m_system->local = {};
}

Endpoint ModuleSocket::Local() const {
    return m_system->local;
}

// A negative time-out waits without limit. poll skips negative descriptors, so a wake signal that
// has not been made simply never wakes.
ModuleSocket::Wait ModuleSocket::WaitForDatagram(const WakeSignal& wake, int timeoutMs,
                                                 std::string& error) {
    pollfd fds[2] = {{m_system->socket.Get(), POLLIN, 0},
                     {static_cast<int>(wake.Handle()), POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) < 0) {
        if (errno == EINTR)
            return Wait::TimedOut; // the caller looks at its timers and waits again
        error = "poll: " + ErrorText(errno);
        return Wait::Failed;
    }
    // The wake signal is looked at first, so steady traffic cannot hold up a stop. Any event on
    // the socket, an error included, counts as a datagram; Receive then reports the error.
    if (fds[1].revents != 0)
        return Wait::Woken;
    return fds[0].revents != 0 ? Wait::Datagram : Wait::TimedOut;
}

// An empty result with `error` untouched means that nothing was waiting, so the caller should pass
// in an empty text to tell this from a failure. A result of size 0 is a real datagram without
// bytes.
std::optional<ModuleSocket::Received> ModuleSocket::Receive(std::span<char> buffer,
                                                            std::string& error) {
    for (;;) {
        sockaddr_in from{};
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(m_system->socket.Get(), &message, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                error = "receive: " + ErrorText(errno);
            return std::nullopt;
        }
        // The bound address stands in as the destination until the control data names the actual
        // one.
        Received datagram{static_cast<std::size_t>(received), EndpointOf(from), Local().address};
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                datagram.to = Numbers(info.ipi_addr);
            }
        }
        return datagram;
    }
}

bool ModuleSocket::Send(std::span<const std::uint8_t> bytes, const Endpoint& to,
                        const DottedNumbers& from, std::string& error) {
    sockaddr_in destination = SocketAddress(to);
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // A socket on every interface answers from the address the request was sent to.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (Local().address == DottedNumbers{}) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // Linux takes the source address from ipi_spec_dst. The interface index stays 0, which
        // leaves the choice of interface to routing.
        std::memcpy(&info.ipi_spec_dst, from.data(), from.size());
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    if (::sendmsg(m_system->socket.Get(), &message, MSG_DONTWAIT) < 0) {
        error = ErrorText(errno);
        return false;
    }
    return true;
}

} // namespace quelvar::modulesim

/*
 * Plays a scripted UDP peer on loopback, on a thread of its own. Start binds the socket and hands
 * Serve to the thread; Serve then waits for a datagram, a due move or the wake handle. Receive
 * turns each datagram into queued moves, and Carry performs those that have fallen due. The
 * sockets, the queue and the last sender's address are shared without a lock, so Stop must end the
 * thread before Vanish closes anything.
 */
#include "hostile/HostileUdpModule.h"

#include "platform/SystemError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace quelvar::hostile {

namespace {

constexpr const char* kModuleAddress = "127.0.0.1";
constexpr const char* kOtherAddress = "127.0.0.2";

// A non-blocking UDP socket bound to address:port (0: any free port); invalid on failure.
UniqueFd BoundSocket(const char* address, std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (socket.IsValid() &&
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        socket.Reset();
    return socket;
}

} // namespace

bool HostileUdpModule::Start(std::string& error) {
    m_socket = BoundSocket(kModuleAddress, 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (!m_socket.IsValid() ||
        ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = "cannot bind the module's socket: " + ErrorText(errno);
        m_socket.Reset();
        return false;
    }
    // Port 0 left the choice to the system, so the number has to be read back; SocketFor later
    // binds the same number on the other address.
    m_port = ntohs(bound.sin_port);
    return m_thread.Prepare(error) && m_thread.Start([this] { Serve(); }, error);
}

void HostileUdpModule::Stop() {
    m_thread.Stop();
    Vanish();
}

void HostileUdpModule::Serve() {
    while (true) {
        // Built anew on each pass because Carry may have closed m_socket since the last poll; poll
        // skips a negative descriptor.
        pollfd fds[2] = {{static_cast<int>(m_thread.Wake().Handle()), POLLIN, 0},
                         {m_socket.Get(), POLLIN, 0}};
        if (::poll(fds, 2, m_queue.PollTimeoutMs()) < 0 && errno != EINTR)
            return;
        // The wake handle comes first, so a stop wins over waiting datagrams and due moves.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents != 0)
            Receive();
        while (const std::optional<Move> due = m_queue.TakeDue())
            Carry(*due);
    }
}

void HostileUdpModule::Receive() {
    // The contents are not looked at: only the arrival and its sender count.
    std::vector<char> datagram(65536);
    while (m_socket.IsValid()) {
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        const ssize_t length = ::recvfrom(m_socket.Get(), datagram.data(), datagram.size(), 0,
                                          reinterpret_cast<sockaddr*>(&sender), &size);
        if (length < 0 && errno == EINTR)
            continue;
        // On this non-blocking socket, this is also the normal way out once nothing is left to
        // read.
        if (length < 0)
            return;
        m_loader = sender;
        // Moves due now are carried out at once, in order: a vanish among them ends the
        // reading too.
        m_queue.Add(m_script.Next());
        while (const std::optional<Move> due = m_queue.TakeDue())
            Carry(*due);
    }
}

int HostileUdpModule::SocketFor(Sender sender) {
    switch (sender) {
    case Sender::Module:
        return m_socket.Get();
    case Sender::OtherPort:
        // Opened on first use and then kept, so later moves come from the same second port.
        if (!m_otherPort.IsValid())
            m_otherPort = BoundSocket(kModuleAddress, 0);
        return m_otherPort.Get();
    case Sender::OtherAddress:
        if (!m_otherAddress.IsValid())
            m_otherAddress = BoundSocket(kOtherAddress, m_port);
        return m_otherAddress.Get();
    }
    return -1;
}

void HostileUdpModule::Carry(const Move& move) {
    if (move.vanish) {
        Vanish();
        return;
    }
    // Before the first datagram the module does not know where the loader is.
    if (!m_socket.IsValid() || !m_loader)
        return;
    const int socket = SocketFor(move.sender);
    if (socket < 0)
        return;
    // A datagram that the system refuses (too long, nobody bound) is lost, as on a network.
    ::sendto(socket, move.bytes.data(), move.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&*m_loader), sizeof *m_loader);
}

// Dropping the queue as well keeps moves already scheduled from being carried out after the
// sockets are gone.
void HostileUdpModule::Vanish() {
    m_socket.Reset();
    m_otherPort.Reset();
    m_otherAddress.Reset();
    m_queue.Clear();
}

} // namespace quelvar::hostile

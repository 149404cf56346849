/*
 * Carries the module's datagrams over a non-blocking Winsock socket whose arrivals set an event
 * object. Bind prepares the socket, the event and the pointer to WSARecvMsg, on which the other
 * methods depend. WaitForDatagram waits for that event or the wake signal, Receive takes one
 * datagram with the local address it was sent to, and Send uses that address as the source of the
 * reply. The handles belong to System, which closes them on destruction.
 */
#include "module-sim/ModuleSocket.h"

#include "netlink/windows/SocketLayerStart.h"
#include "platform/SystemError.h"

#include <cstring>
#include <winsock2.h>
// After winsock2.h, whose types they need.
#include <mswsock.h>
#include <ws2tcpip.h>

namespace quelvar::modulesim {

namespace {

// Address bytes are copied unchanged, being in network order on both sides; the port alone is
// converted.
sockaddr_in SocketAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, endpoint.address.data(), endpoint.address.size());
    address.sin_port = ::htons(endpoint.port);
    return address;
}

DottedNumbers Numbers(const in_addr& address) {
    DottedNumbers numbers;
    std::memcpy(numbers.data(), &address, numbers.size());
    return numbers;
}

Endpoint EndpointOf(const sockaddr_in& address) {
    return {Numbers(address.sin_addr), ::ntohs(address.sin_port)};
}

// Has to be called before another socket call can replace the thread's last error. Bind therefore
// words its message first and closes the socket afterwards.
std::string LastErrorText() {
    return ErrorText(::WSAGetLastError());
}

} // namespace

struct ModuleSocket::System {
    ~System() { Close(); }

    // Puts back the invalid values after closing, so it can be called repeatedly and on a System
    // that was only partly set up, as Bind does on its error paths.
    void Close() {
        if (socket != INVALID_SOCKET)
            ::closesocket(socket);
        if (readable != WSA_INVALID_EVENT)
            ::WSACloseEvent(readable);
        socket = INVALID_SOCKET;
        readable = WSA_INVALID_EVENT;
        local = {};
    }

    SOCKET socket = INVALID_SOCKET;
    WSAEVENT readable = WSA_INVALID_EVENT; // set by the socket while a datagram waits
    // Looked up by Bind for the socket it has just made, since WSARecvMsg is reached through a
    // pointer that Winsock hands out at run time.
    LPFN_WSARECVMSG receiveMessage = nullptr;
    Endpoint local; // as bound: the port the system chose for port 0
};

ModuleSocket::ModuleSocket() : m_system(std::make_unique<System>()) {}
// The special members are defaulted here because unique_ptr needs the complete System to delete
// it. Moving passes on the pointer alone, so the handles are still closed once.
ModuleSocket::~ModuleSocket() = default;
ModuleSocket::ModuleSocket(ModuleSocket&&) noexcept = default;
ModuleSocket& ModuleSocket::operator=(ModuleSocket&&) noexcept = default;

// Closes an earlier socket before anything else, so its port is free to be bound again, and a
// failure at any step leaves the object without a socket.
bool ModuleSocket::Bind(const Endpoint& local, std::string& error) {
    System& system = *m_system;
    system.Close();
    if (const int started = StartSocketLayer(); started != 0) {
        error = "WSAStartup: " + ErrorText(started);
        return false;
    }
    system.socket =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (system.socket == INVALID_SOCKET) {
        error = "socket: " + LastErrorText();
        return false;
    }
    // Windows reports an ICMP "port unreachable" for an earlier reply on the next receive
    // of a socket that is not connected; the module, like a Linux socket, ignores them.
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(system.socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
               nullptr, nullptr);
    // On a socket bound to every interface this reports the address each request was
    // sent to, so that the reply can leave from that same address.
    const DWORD on = 1;
    ::setsockopt(system.socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                 sizeof on);
    // Done before bind, so that a system without this call is reported before a port is taken.
    GUID receiveMessageId = WSAID_WSARECVMSG;
    if (::WSAIoctl(system.socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &receiveMessageId,
                   sizeof receiveMessageId, &system.receiveMessage, sizeof system.receiveMessage,
                   &returned, nullptr, nullptr) != 0) {
        error = "WSARecvMsg: " + LastErrorText();
        system.Close();
        return false;
    }

    const sockaddr_in address = SocketAddress(local);
    if (::bind(system.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot bind " + EndpointText(local) + ": " + LastErrorText();
        system.Close();
        return false;
    }
    // Also makes the socket non-blocking.
    system.readable = ::WSACreateEvent();
    // FD_READ is also signalled for data that is already waiting, so a datagram that arrives
    // between bind and this call is not missed.
    if (system.readable == WSA_INVALID_EVENT ||
        ::WSAEventSelect(system.socket, system.readable, FD_READ) != 0) {
        error = "WSAEventSelect: " + LastErrorText();
        system.Close();
        return false;
    }
    // With port 0 requested, this is where the port actually chosen becomes known to Local.
    sockaddr_in bound{};
    int length = sizeof bound;
    ::getsockname(system.socket, reinterpret_cast<sockaddr*>(&bound), &length);
    system.local = EndpointOf(bound);
    return true;
}

bool ModuleSocket::IsValid() const {
    return m_system && m_system->socket != INVALID_SOCKET;
}

void ModuleSocket::Close() {
    if (m_system)
        m_system->Close();
}

Endpoint ModuleSocket::Local() const {
    return m_system->local;
}

ModuleSocket::Wait ModuleSocket::WaitForDatagram(const WakeSignal& wake, int timeoutMs,
                                                 std::string& error) {
    // The wake signal first: when both are set, the stop wins.
    const HANDLE handles[2] = {reinterpret_cast<HANDLE>(wake.Handle()), m_system->readable};
    // When several handles are signalled the lowest index is returned, which is why the order of
    // the array decides. A negative time-out becomes INFINITE, as with poll.
    const DWORD result = ::WaitForMultipleObjects(
        2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    switch (result) {
    case WAIT_OBJECT_0:
        return Wait::Woken;
    case WAIT_OBJECT_0 + 1:
        // Receiving sets it again while more datagrams wait.
        ::WSAResetEvent(m_system->readable);
        return Wait::Datagram;
    case WAIT_TIMEOUT:
        return Wait::TimedOut;
    default:
        error = "WaitForMultipleObjects: " + ErrorText(static_cast<int>(::GetLastError()));
        return Wait::Failed;
    }
}

// An empty result with `error` untouched means that no datagram was waiting, which can happen even
// after Wait::Datagram; the caller simply waits again. The buffer should hold the longest datagram
// expected, because Winsock reports a longer one as an error.
std::optional<ModuleSocket::Received> ModuleSocket::Receive(std::span<char> buffer,
                                                            std::string& error) {
    sockaddr_in from{};
    WSABUF data{static_cast<ULONG>(buffer.size()), buffer.data()};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))];
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = sizeof from;
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    message.Control = {sizeof control, control};
    DWORD received = 0;
    // Without an overlapped structure the call finishes before it returns, so `received` and the
    // control data can be read straight away.
    if (m_system->receiveMessage(m_system->socket, &message, &received, nullptr, nullptr) != 0) {
        const int failure = ::WSAGetLastError();
        if (failure != WSAEWOULDBLOCK)
            error = "receive: " + ErrorText(failure);
        return std::nullopt;
    }
    Received datagram{received, EndpointOf(from), m_system->local.address};
    for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
         header = WSA_CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info;
            std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            datagram.to = Numbers(info.ipi_addr);
        }
    }
    return datagram;
}

// `from` is used only when the socket is bound to 0.0.0.0. An empty span sends a datagram of no
// bytes, and a failure gives the system's text without naming the call.
bool ModuleSocket::Send(std::span<const std::uint8_t> bytes, const Endpoint& to,
                        const DottedNumbers& from, std::string& error) {
    sockaddr_in destination = SocketAddress(to);
    WSABUF data{static_cast<ULONG>(bytes.size()),
                reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()))};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&destination);
    message.namelen = sizeof destination;
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    // A socket on every interface answers from the address the request was sent to.
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    if (m_system->local.address == DottedNumbers{}) {
        message.Control = {sizeof control, control};
        WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
        IN_PKTINFO info{};
        // On Windows ipi_addr is the source address when sending and the destination when
        // receiving; Linux has the separate field ipi_spec_dst for the source. The interface index
        // is left at 0.
        std::memcpy(&info.ipi_addr, from.data(), from.size());
        std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
    }
    DWORD sent = 0;
    if (::WSASendMsg(m_system->socket, &message, 0, &sent, nullptr, nullptr) != 0) {
        error = LastErrorText();
        return false;
    }
    return true;
}

} // namespace quelvar::modulesim

/*
 * Supplies tests with UDP ports and link settings. The free-port query and the silent peer both go
 * through BoundSocket, which starts the socket layer, binds, and writes the port really held back
 * into its reference argument. The query closes its socket before returning, while the peer holds
 * its own until it is destroyed.
 */
#include "LoopbackPorts.h"

#include "netlink/windows/SocketLayerStart.h"

#include <gtest/gtest.h>
#include <winsock2.h>

namespace quelvar::test {

namespace {

// A UDP socket bound to `address` at `port` (0: of the system's choice), and that port.
SOCKET BoundSocket(u_long address, std::uint16_t& port) {
    StartSocketLayer();
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(address);
    endpoint.sin_port = htons(port);
    // If only the bind failed, the socket returned is still open, with port 0, so callers decide
    // on closing by the handle and not by the port.
    if (socket == INVALID_SOCKET ||
        ::bind(socket, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
        ADD_FAILURE() << "cannot bind a UDP socket: " << ::WSAGetLastError();
        port = 0;
        return socket;
    }
    int length = sizeof endpoint;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&endpoint), &length);
    port = ntohs(endpoint.sin_port);
    return socket;
}

} // namespace

std::uint16_t FreeUdpPort() {
    std::uint16_t port = 0;
    const SOCKET socket = BoundSocket(INADDR_ANY, port);
    if (socket != INVALID_SOCKET)
        ::closesocket(socket);
    return port;
}

SilentUdpPeer::SilentUdpPeer(std::uint16_t port) : m_port(port) {
    // Assigned in the body because m_socket is declared before m_port: an initialiser would run
    // first and pass on a port not yet set. The call then replaces m_port with the bound port.
    m_socket =
        static_cast<std::uintptr_t>(BoundSocket(port == 0 ? INADDR_LOOPBACK : INADDR_ANY, m_port));
}

SilentUdpPeer::~SilentUdpPeer() {
    if (static_cast<SOCKET>(m_socket) != INVALID_SOCKET)
        ::closesocket(static_cast<SOCKET>(m_socket));
}

NetworkSettings FastNetworkSettings(std::uint16_t modulePort, unsigned flashTimeoutMs) {
    NetworkSettings settings;
    settings.localPort = FreeUdpPort();
    settings.remotePort = modulePort;
    settings.linkTestTimeoutMs = 300;
    settings.eraseTimeoutMs = 2000;
    settings.recordTimeoutMs = 2000;
    settings.flashTimeoutMs = flashTimeoutMs;
    return settings;
}

SerialSettings FastSerialSettings() {
    SerialSettings settings;
    settings.hookTimeoutMs = 3000;
    settings.eraseTimeoutMs = 2000;
    settings.recordTimeoutMs = 2000;
    settings.flashTimeoutMs = 4000;
    return settings;
}

} // namespace quelvar::test

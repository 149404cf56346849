#include "netlink/SocketLayer.h"

#include "netlink/windows/SocketLayerStart.h"

#include <winsock2.h>

namespace quelvar {

int StartSocketLayer() {
    // No WSACleanup at exit: a static's destructor would run while a thread of the program
    // (a run being cancelled, a substitute module serving) may still use its socket, and
    // the system releases the layer with the process anyway.
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started;
}

bool SocketLayerUsable() {
    if (StartSocketLayer() != 0)
        return false;
    // Started, and it gives the UDP sockets the network link needs.
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET)
        return false;
    ::closesocket(probe);
    return true;
}

} // namespace quelvar

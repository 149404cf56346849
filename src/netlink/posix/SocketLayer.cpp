/*
 * Tries the same socket call as DatagramSocket::Open, but binds no port.
 */
#include "netlink/SocketLayer.h"

#include "posix/UniqueFd.h"

#include <sys/socket.h>

namespace quelvar {

bool SocketLayerUsable() {
    const UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return probe.IsValid();
}

} // namespace quelvar

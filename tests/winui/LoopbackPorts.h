#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <cstdint>

namespace quelvar::test {

// A UDP port that nothing held on any interface at the time of the call (the system's own
// choice for a socket bound to port 0, let go again).
std::uint16_t FreeUdpPort();

// A UDP socket on the loopback address that takes whatever comes and never answers: a
// module that is there but silent. At `port`, or one of the system's choice; on every
// interface when given a port, so that nothing else can bind it.
class SilentUdpPeer {
public:
    explicit SilentUdpPeer(std::uint16_t port = 0);
    ~SilentUdpPeer();
    SilentUdpPeer(const SilentUdpPeer&) = delete;
    SilentUdpPeer& operator=(const SilentUdpPeer&) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    std::uintptr_t m_socket;
    std::uint16_t m_port = 0;
};

// How long the test modules take to flash: longer than the loader takes to open its socket
// or port again for the report, also on a loaded machine.
inline constexpr unsigned kModuleFlashDelayMs = 150;

// Link settings for runs against the substitute module: short time-outs, so that a silent
// module costs a fraction of a second, and steps the module answers given room on a loaded
// machine; a free local port for the network.
NetworkSettings FastNetworkSettings(std::uint16_t modulePort, unsigned flashTimeoutMs = 2000);
SerialSettings FastSerialSettings();

} // namespace quelvar::test

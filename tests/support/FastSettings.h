#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <cstdint>

namespace quelvar::test {

// Link settings for runs against the in-process module: short time-outs, so that a
// silent module costs a fraction of a second, and a free local port for the network.
NetworkSettings FastNetworkSettings(std::uint16_t modulePort, unsigned flashTimeoutMs = 300);
SerialSettings FastSerialSettings(unsigned hookTimeoutMs = 300, unsigned flashTimeoutMs = 300);

} // namespace quelvar::test

#pragma once

#include "netlink/NetworkSettings.h"

#include <cstdint>

namespace quelvar::test {

// A UDP port for the loader's side of a run against the in-process module: nothing holds it
// now, and it is not one the system hands out to sockets bound to port 0 meanwhile (the
// loader binds it afresh for every exchange). Each system finds it its own way.
std::uint16_t LoaderPort();

// Network settings for a run against the module at `modulePort` on loopback: the loader's
// own port from LoaderPort, and `stepTimeoutMs` for every step but the flashing, which
// gets `flashTimeoutMs`.
NetworkSettings LoopbackNetwork(std::uint16_t modulePort, unsigned stepTimeoutMs,
                                unsigned flashTimeoutMs);

} // namespace quelvar::test

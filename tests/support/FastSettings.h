#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <cstdint>

namespace quelvar::test {

// How long the test modules take to flash, for runs that must see the flash report. The
// loader closes the port (or its socket) after the last record and opens it afresh for the
// report, discarding whatever came meanwhile, as on a real line: the module must be slower
// than that reopen, also when the machine is loaded and the loader's thread waits its turn
// for tens of milliseconds.
inline constexpr unsigned kModuleFlashDelayMs = 150;

// Step time-outs for runs that must succeed: long enough for a module whose thread waits
// its turn on a loaded machine, and free when the module answers, as it does there.
inline constexpr unsigned kAnsweredStepTimeoutMs = 2000;

// Link settings for runs against the in-process module: short time-outs, so that a
// silent module costs a fraction of a second, and a free local port for the network.
NetworkSettings FastNetworkSettings(std::uint16_t modulePort, unsigned flashTimeoutMs = 300);
SerialSettings FastSerialSettings(unsigned hookTimeoutMs = 300, unsigned flashTimeoutMs = 300);

} // namespace quelvar::test

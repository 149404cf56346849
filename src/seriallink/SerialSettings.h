#pragma once

#include "seriallink/ComPortNames.h"

#include <functional>
#include <string>

namespace quelvar {

// Which device COM<number> stands for; empty when none does.
using ComPortResolver = std::function<std::string(int number)>;

// The serial link to the module's bootloader: its time-outs, whose defaults are the
// protocol's and are what the program uses (tests pass shorter ones), and how the COM
// port of a run is found.
struct SerialSettings {
    unsigned hookTimeoutMs = 10000;
    unsigned eraseTimeoutMs = 5000;
    unsigned recordTimeoutMs = 1000;
    unsigned flashTimeoutMs = 20000;
    // Asked once per run, at its first open of the port (ComPortRun). The program's own
    // resolver (on POSIX, it honours a port pinned in the environment); a front end that is
    // given a device, and the tests, hand over their own.
    ComPortResolver resolveComPort = ResolveComPort;
};

} // namespace quelvar

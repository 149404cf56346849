#pragma once

#include <cstdint>

namespace quelvar {

// Ports and time-outs of the network link. The defaults are the module's protocol and are
// what the program uses; tests pass other ports and shorter time-outs.
struct NetworkSettings {
    std::uint16_t localPort = 11;  // bound by the program for every exchange
    std::uint16_t remotePort = 11; // the module's port
    unsigned linkTestTimeoutMs = 1000;
    unsigned eraseTimeoutMs = 5000;
    unsigned recordTimeoutMs = 1000;
    unsigned flashTimeoutMs = 80000;
};

} // namespace quelvar

#pragma once

#include <cstdint>
#include <string>

namespace quelvar {

// How a run reaches the module: over the network or through the serial bootloader.
enum class UploadLink { Network, Serial };

// What a link has worked with so far in a run, for what a front end adds to the run's
// own report (hints, a result that scripts read).
struct LinkFacts {
    UploadLink link = UploadLink::Network;
    std::string address;          // network
    std::uint16_t localPort = 0;  // network
    std::uint16_t remotePort = 0; // network
    int comPortIndex = 0;         // serial: 0 for COM1
    unsigned timeoutMs = 0;       // the time-out of the last step that asked the module
};

} // namespace quelvar

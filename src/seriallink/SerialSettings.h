#pragma once

namespace quelvar {

// Time-outs of the serial link to the module's bootloader. The defaults are the protocol's
// and are what the program uses; tests pass shorter ones.
struct SerialSettings {
    unsigned hookTimeoutMs = 10000;
    unsigned eraseTimeoutMs = 5000;
    unsigned recordTimeoutMs = 1000;
    unsigned flashTimeoutMs = 20000;
};

} // namespace quelvar

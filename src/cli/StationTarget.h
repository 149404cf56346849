#pragma once

#include "cli/UploadCommand.h"

#include <string>

namespace quelvar::cli {

// One module of a station's batch, as the command line gives it.
struct StationTarget {
    std::string name;                     // "COM3", "192.168.1.50", "/dev/ttyUSB0"
    UploadLink link = UploadLink::Serial; // Network for --ip
    std::string address;                  // --ip, dotted
    int comNumber = 0;                    // --com N; a --device's run calls its port COM<N>
    std::string device;                   // --device
};

// The options of the run of `target`: `shared` (the file and the settings of every run) with
// the target's link, address or port.
UploadOptions OptionsFor(const UploadOptions& shared, const StationTarget& target);

} // namespace quelvar::cli

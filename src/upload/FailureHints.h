#pragma once

#include "upload/UploadOutcome.h"

#include <string>

namespace quelvar {

// What only the front end can tell a user about finding a serial port's device.
struct HintAdvice {
    // e.g. "see quelvar-cli ports, or give the device with --device"
    std::string findPortDevice;
};

// One line on what lies behind a failed run and what usually helps, worked out from its
// outcome (for a file the check refused: where and what is wrong, as the check command
// says it); empty where the run's own report says all there is (and after a success). The
// front ends show it after the run's own texts, which stay as they are.
std::string FailureHint(const UploadOutcome& outcome, const HintAdvice& advice);

} // namespace quelvar

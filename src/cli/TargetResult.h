#pragma once

#include "cli/ConsoleHostBase.h"

#include <chrono>
#include <optional>
#include <string>

namespace quelvar::cli {

// How the run of one module of a batch ended, for the batch's summary and log.
struct TargetResult {
    std::optional<UploadOutcome> outcome; // none: the run did not start
    std::optional<ShownMessage> message;  // the run's last message
    std::chrono::steady_clock::duration took{};
    std::string hint; // what lies behind a failure, or what a cancellation left
};

// True when the module took the firmware.
bool Loaded(const TargetResult& result);

// One line: "OK", "FAILED at Erased: Flash erase error: Can not erase ...", "CANCELLED at
// Received: module not told to flash", or "NOT STARTED: ..." for a module that no run
// reached. A message's line ends become spaces.
std::string OutcomeText(const TargetResult& result);

// "0:42": how long the run took.
std::string RunTime(const TargetResult& result);

} // namespace quelvar::cli

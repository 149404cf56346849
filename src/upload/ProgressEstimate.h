#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quelvar {

// How fast the records have gone so far and how long the rest will take at that rate.
struct ProgressEstimate {
    bool known = false; // not in the first moments of counting, when a rate is mostly noise
    double recordsPerSecond = 0;
    double secondsLeft = 0;
};

// From `position` records of `range` counted `elapsed` after the counting began.
ProgressEstimate EstimateProgress(std::size_t position, std::size_t range,
                                  std::chrono::duration<double> elapsed);

// "m:ss", whole seconds rounded; minutes go past 59.
std::string MinutesSeconds(double seconds);

} // namespace quelvar

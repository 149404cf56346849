/*
 * Works out the record rate and the time left from a count and the time spent, and formats seconds
 * for display; it keeps no state.
 */
#include "upload/ProgressEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quelvar {

namespace {

// Below this much counting, a rate would be mostly noise.
constexpr std::chrono::duration<double> kRateAfter = std::chrono::milliseconds(300);

} // namespace

ProgressEstimate EstimateProgress(std::size_t position, std::size_t range,
                                  std::chrono::duration<double> elapsed) {
    position = std::min(position, range);
    // A zero position would give a zero rate and a division by zero below.
    if (elapsed < kRateAfter || position == 0)
        return {};
    const double rate = static_cast<double>(position) / elapsed.count();
    // 100 of 400 records in 10 seconds give 10 per second and 30 seconds left.
    return {true, rate, static_cast<double>(range - position) / rate};
}

std::string MinutesSeconds(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace quelvar

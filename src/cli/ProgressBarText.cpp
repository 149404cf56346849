/*
 * Builds a progress line from a label, a BarState and a time given by the caller, keeping nothing
 * between calls. Busy returns early with the moving mark; any other mode is drawn as counted, so
 * callers must handle Hidden themselves. FitToTerminal is a separate last step, since BarText does
 * not know the terminal's width.
 */
#include "cli/ProgressBarText.h"

#include "upload/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace quelvar::cli {

namespace {

constexpr std::size_t kBarWidth = 24;
constexpr std::size_t kLabelWidth = 32;
constexpr std::size_t kBusyMarkWidth = 3; // "<=>"

} // namespace

std::string BarText(const std::string& label, const BarState& bar,
                    BarState::Clock::time_point now) {
    std::string line = label.substr(0, kLabelWidth);
    line += line.empty() ? "[" : " [";
    if (bar.mode == BarState::Mode::Busy) {
        // The mark runs to the right end and back.
        const std::size_t travel = kBarWidth - kBusyMarkWidth;
        // Travel is 21 cells and a full cycle 42 frames: frame 30 puts the mark at 42 - 30 = 12,
        // on its way back.
        const std::size_t step = bar.frame % (2 * travel);
        const std::size_t at = step <= travel ? step : 2 * travel - step;
        line += std::string(at, ' ') + "<=>" + std::string(travel - at, ' ') + "]";
        return line;
    }
    // Clamping keeps filled within kBarWidth; otherwise the unsigned subtraction below would wrap.
    const std::size_t pos = std::min(bar.pos, bar.range);
    // Rounds down, so the bar is full only when pos reaches range: 300 of 1200 fills 6 cells.
    const std::size_t filled = bar.range == 0 ? 0 : pos * kBarWidth / bar.range;
    line += std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    line += std::to_string(pos) + "/" + std::to_string(bar.range) + " records";
    const ProgressEstimate estimate = EstimateProgress(pos, bar.range, now - bar.countStart);
    if (!estimate.known) {
        line += "  -- rec/s  ETA --:--";
        return line;
    }
    line += "  " + std::to_string(std::lround(estimate.recordsPerSecond)) + " rec/s  ETA " +
            MinutesSeconds(estimate.secondsLeft);
    return line;
}

void FitToTerminal(std::string& line, int columns) {
    if (columns > 1)
        line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(columns) - 1));
}

} // namespace quelvar::cli

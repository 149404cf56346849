#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quelvar::cli {

// What a progress bar on a terminal shows: nothing, a busy indicator that moves each frame,
// or the records counted so far against the total.
struct BarState {
    using Clock = std::chrono::steady_clock;
    enum class Mode { Hidden, Busy, Counted };

    Mode mode = Mode::Hidden;
    std::size_t range = 0;
    std::size_t pos = 0;
    Clock::time_point countStart{}; // when the counting began: the rate and time left
    unsigned frame = 0;             // the busy indicator's place

    void StartBusy() {
        mode = Mode::Busy;
        frame = 0;
    }
    void StartCounting(std::size_t maximum, Clock::time_point now) {
        mode = Mode::Counted;
        range = maximum;
        pos = 0;
        countStart = now;
    }
};

// The bar with `label` in front of it: "Send firmware... [######------------------]
// 300/1200 records  160 rec/s  ETA 0:05", or the busy indicator "[   <=>   ]". The label
// is cut to a fixed width, so that the bar stays in place.
std::string BarText(const std::string& label, const BarState& bar, BarState::Clock::time_point now);

// Cuts `line` to one column less than the terminal has (when `columns` is known): a longer
// line would wrap, and a carriage return would no longer bring the cursor to its start.
void FitToTerminal(std::string& line, int columns);

} // namespace quelvar::cli

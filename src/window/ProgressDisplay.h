#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quelvar {

// What the progress bar shows.
struct ProgressBarView {
    bool busy = false;         // the endless moving band (a marquee); the rest is ignored
    std::size_t maximum = 100; // the range is 0 .. maximum
    std::size_t position = 0;
    std::string text; // drawn on the bar (UTF-8); empty: no text
    bool operator==(const ProgressBarView&) const = default;
};

// The bar's state through a run: busy while the run waits, counted while the records are
// sent (with the percentage and, once there is a rate, the time left on it), and empty at
// 0..100 when the run gives the window back. The range is the whole record count, also
// beyond 65,535 records.
class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;

    void StartBusy();
    // Out of the busy style at 0..100; the position stays, as far as the range allows.
    void StopBusy();
    // The records are counted from now on, against `maximum`.
    void CountTo(std::size_t maximum, Clock::time_point now = Clock::now());
    void SetPosition(std::size_t position, Clock::time_point now = Clock::now());
    // The sending step has ended: the counting's text goes, the bar stays.
    void StopCounting();
    // Empty at 0..100, as after a run.
    void Reset();

    const ProgressBarView& View() const { return m_view; }
    bool Counting() const { return m_counting; }

private:
    void ShowCountText(Clock::time_point now);

    ProgressBarView m_view;
    bool m_counting = false;
    Clock::time_point m_countStart;
};

// The percentage a bar at `position` of 0..`maximum` shows, cut to whole percents.
int BarPercent(std::size_t position, std::size_t maximum);

} // namespace quelvar

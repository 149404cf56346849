/*
 * Keeps the bar's state as plain values that a caller reads through View(); nothing here touches a
 * control. CountTo sets the maximum and the start time, and each SetPosition after it clamps the
 * position and rebuilds the text from the time elapsed. StopCounting, which the other state
 * changes also call, ends that and empties the text.
 */
#include "window/ProgressDisplay.h"

#include "upload/ProgressEstimate.h"

#include <algorithm>

namespace quelvar {

int BarPercent(std::size_t position, std::size_t maximum) {
    if (maximum == 0)
        return 100; // a range of one step, on it
    position = std::min(position, maximum);
    // Cut, not rounded: 2 of 3 is 66.67 and gives 66.
    return static_cast<int>(static_cast<double>(position) * 100.0 / static_cast<double>(maximum));
}

void ProgressDisplay::StartBusy() {
    StopCounting();
    m_view.busy = true;
}

void ProgressDisplay::StopBusy() {
    StopCounting();
    m_view.busy = false;
    m_view.maximum = 100;
    // A position of 300 left from a longer count becomes 100; one of 40 stays 40.
    m_view.position = std::min<std::size_t>(m_view.position, 100);
}

void ProgressDisplay::CountTo(std::size_t maximum, Clock::time_point now) {
    m_view.busy = false;
    m_view.maximum = maximum;
    m_view.position = std::min(m_view.position, maximum);
    m_counting = true;
    m_countStart = now;
    ShowCountText(now);
}

void ProgressDisplay::SetPosition(std::size_t position, Clock::time_point now) {
    m_view.position = std::min(position, m_view.maximum);
    if (m_counting)
        ShowCountText(now);
}

void ProgressDisplay::StopCounting() {
    m_counting = false;
    m_view.text.clear();
}

void ProgressDisplay::Reset() {
    StopCounting();
    m_view = ProgressBarView();
}

void ProgressDisplay::ShowCountText(Clock::time_point now) {
    std::string text = std::to_string(BarPercent(m_view.position, m_view.maximum)) + "%";
    const ProgressEstimate estimate =
        EstimateProgress(m_view.position, m_view.maximum, now - m_countStart);
    if (estimate.known)
        text += " \u2013 " + MinutesSeconds(estimate.secondsLeft) + " left";
    m_view.text = std::move(text);
}

} // namespace quelvar

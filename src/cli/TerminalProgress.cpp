#include "cli/TerminalProgress.h"

#include "cli/Console.h"
#include "upload/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace quelvar::cli {

namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 100ms;
constexpr std::size_t kBarWidth = 24;
constexpr std::size_t kLabelWidth = 32;
constexpr std::size_t kBusyMarkWidth = 3; // "<=>"

} // namespace

TerminalProgress::TerminalProgress(std::FILE* terminal)
    : m_terminal(terminal), m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TerminalProgress::~TerminalProgress() {
    m_thread.request_stop();
    m_thread.join();
    const std::lock_guard lock(m_mutex);
    ClearLocked();
}

void TerminalProgress::SetLabel(const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_label = text;
    if (m_mode != Mode::Hidden)
        DrawLocked();
}

void TerminalProgress::StartBusy() {
    const std::lock_guard lock(m_mutex);
    m_mode = Mode::Busy;
    m_frame = 0;
    DrawLocked();
}

void TerminalProgress::StopBusy() {
    Hide();
}

void TerminalProgress::SetRange(std::size_t maximum) {
    const std::lock_guard lock(m_mutex);
    m_mode = Mode::Counted;
    m_range = maximum;
    m_pos = 0;
    m_countStart = Clock::now();
    DrawLocked();
}

void TerminalProgress::SetPos(std::size_t position) {
    const std::lock_guard lock(m_mutex);
    m_pos = position;
}

void TerminalProgress::Hide() {
    const std::lock_guard lock(m_mutex);
    m_mode = Mode::Hidden;
    ClearLocked();
}

void TerminalProgress::PrintAround(const std::function<void()>& print) {
    const std::lock_guard lock(m_mutex);
    ClearLocked();
    print();
    if (m_mode != Mode::Hidden)
        DrawLocked();
}

void TerminalProgress::Run(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        m_wake.wait_for(lock, stop, kRedrawInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        if (m_mode != Mode::Hidden) {
            ++m_frame;
            DrawLocked();
        }
    }
}

std::string TerminalProgress::BarLineLocked(Clock::time_point now) const {
    std::string line = m_label.substr(0, kLabelWidth);
    line += line.empty() ? "[" : " [";
    if (m_mode == Mode::Busy) {
        // The mark runs to the right end and back.
        const std::size_t travel = kBarWidth - kBusyMarkWidth;
        const std::size_t step = m_frame % (2 * travel);
        const std::size_t at = step <= travel ? step : 2 * travel - step;
        line += std::string(at, ' ') + "<=>" + std::string(travel - at, ' ') + "]";
        return line;
    }
    const std::size_t pos = std::min(m_pos, m_range);
    const std::size_t filled = m_range == 0 ? 0 : pos * kBarWidth / m_range;
    line += std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    line += std::to_string(pos) + "/" + std::to_string(m_range) + " records";
    const ProgressEstimate estimate = EstimateProgress(pos, m_range, now - m_countStart);
    if (!estimate.known) {
        line += "  -- rec/s  ETA --:--";
        return line;
    }
    line += "  " + std::to_string(std::lround(estimate.recordsPerSecond)) + " rec/s  ETA " +
            MinutesSeconds(estimate.secondsLeft);
    return line;
}

void TerminalProgress::DrawLocked() {
    std::string line = BarLineLocked(Clock::now());
    // A line longer than the terminal would wrap, and the carriage return would no longer
    // bring the cursor back to its start.
    const int columns = ConsoleColumns(m_terminal);
    if (columns > 1)
        line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(columns) - 1));
    std::fputs(("\r" + line + "\033[K").c_str(), m_terminal);
    std::fflush(m_terminal);
    m_drawn = true;
}

void TerminalProgress::ClearLocked() {
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", m_terminal);
    std::fflush(m_terminal);
    m_drawn = false;
}

} // namespace quelvar::cli

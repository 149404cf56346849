/*
 * Keeps one row of state for each module and redraws the whole block from it. The runs change rows
 * through the setters while a timer thread advances the busy frames and redraws; both sides hold
 * m_mutex, which the functions ending in Locked expect to be held already. Each draw leaves the
 * cursor just below the block, and the next one counts on finding it there, so other output to the
 * terminal in between would shift the rows.
 */
#include "cli/StationBoard.h"

#include "cli/Console.h"
#include "cli/OneLine.h"

#include <algorithm>

namespace quelvar::cli {

namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 100ms;

} // namespace

StationBoard::StationBoard(std::FILE* terminal, const std::vector<std::string>& names)
    : m_terminal(terminal) {
    for (const std::string& name : names) {
        m_rows.push_back(Row{name, "waiting", {}, {}});
        m_nameWidth = std::max(m_nameWidth, name.size());
    }
    {
        const std::lock_guard lock(m_mutex);
        DrawLocked();
    }
    m_thread = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

StationBoard::~StationBoard() {
    // The thread is joined before the mutex is taken: it needs that mutex to leave its wait, so
    // holding it here would deadlock.
    m_thread.request_stop();
    m_thread.join();
    const std::lock_guard lock(m_mutex);
    DrawLocked();
}

void StationBoard::SetStatus(std::size_t row, const std::string& text) {
    const std::lock_guard lock(m_mutex);
    // A line feed inside the text would add a terminal line and break the cursor's count of rows.
    m_rows[row].status = OneLine(text);
    DrawLocked();
}

void StationBoard::StartBusy(std::size_t row) {
    const std::lock_guard lock(m_mutex);
    m_rows[row].bar.StartBusy();
}

void StationBoard::HideBar(std::size_t row) {
    const std::lock_guard lock(m_mutex);
    m_rows[row].bar.mode = BarState::Mode::Hidden;
}

void StationBoard::SetRange(std::size_t row, std::size_t maximum) {
    const std::lock_guard lock(m_mutex);
    m_rows[row].bar.StartCounting(maximum, BarState::Clock::now());
    DrawLocked();
}

void StationBoard::SetPos(std::size_t row, std::size_t position) {
    const std::lock_guard lock(m_mutex);
    // Not drawn here, so frequent position updates stay cheap; the next redraw shows the new
    // value.
    m_rows[row].bar.pos = position;
}

void StationBoard::Finish(std::size_t row, const std::string& outcome) {
    const std::lock_guard lock(m_mutex);
    m_rows[row].outcome = OneLine(outcome);
    DrawLocked();
}

std::vector<std::string> StationBoard::Lines() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    const auto now = BarState::Clock::now();
    for (const Row& row : m_rows)
        lines.push_back(LineLocked(row, now));
    return lines;
}

void StationBoard::Run(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // The predicate is always false, so the wait ends only on the timeout or a stop request.
        // The mutex is released meanwhile, which lets the setters in.
        m_wake.wait_for(lock, stop, kRedrawInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        for (Row& row : m_rows)
            ++row.bar.frame;
        DrawLocked();
    }
}

std::string StationBoard::LineLocked(const Row& row, BarState::Clock::time_point now) const {
    std::string line = row.name;
    // Pads to the longest name plus two: with "COM3" and "COM10", the text starts after 7
    // characters in both rows.
    line.resize(m_nameWidth + 2, ' ');
    // An outcome takes precedence over the status and bar, whatever mode the bar was left in.
    if (!row.outcome.empty())
        return line + row.outcome;
    if (row.bar.mode == BarState::Mode::Hidden)
        return line + row.status;
    return line + BarText(row.status, row.bar, now);
}

void StationBoard::DrawLocked() {
    const auto now = BarState::Clock::now();
    const int columns = ConsoleColumns(m_terminal);
    std::string screen;
    // Back to the first line, once the lines are there.
    if (m_drawn) {
        // Moves up one line for each row, matching the line feeds of the previous draw.
        screen += "\033[";
        screen += std::to_string(m_rows.size());
        screen += 'A';
    }
    for (const Row& row : m_rows) {
        std::string line = LineLocked(row, now);
        // A wrapped row would take two terminal lines, and the move up would then fall short.
        FitToTerminal(line, columns);
        // The erase sequence clears what a longer earlier text left to the right.
        screen += "\r" + line + "\033[K\n";
    }
    std::fputs(screen.c_str(), m_terminal);
    std::fflush(m_terminal);
    m_drawn = true;
}

} // namespace quelvar::cli

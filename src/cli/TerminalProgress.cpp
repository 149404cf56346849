/*
 * Keeps a progress line on a terminal, drawn both by the object's own thread and by the calls that
 * change what it shows. One mutex guards the bar, the label, the drawn flag and the terminal
 * writes; DrawLocked and ClearLocked expect the caller to hold it.
 */
#include "cli/TerminalProgress.h"

#include "cli/Console.h"

namespace quelvar::cli {

namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 100ms;

} // namespace

TerminalProgress::TerminalProgress(std::FILE* terminal)
    : m_terminal(terminal), m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TerminalProgress::~TerminalProgress() {
    // Joined before the mutex is taken: Run needs the mutex to leave its wait, so a join under the
    // lock would never return.
    m_thread.request_stop();
    m_thread.join();
    const std::lock_guard lock(m_mutex);
    ClearLocked();
}

void TerminalProgress::SetLabel(const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_label = text;
    if (m_bar.mode != BarState::Mode::Hidden)
        DrawLocked();
}

void TerminalProgress::StartBusy() {
    const std::lock_guard lock(m_mutex);
    m_bar.StartBusy();
    DrawLocked();
}

void TerminalProgress::StopBusy() {
    Hide();
}

void TerminalProgress::SetRange(std::size_t maximum) {
    const std::lock_guard lock(m_mutex);
    m_bar.StartCounting(maximum, BarState::Clock::now());
    DrawLocked();
}

void TerminalProgress::SetPos(std::size_t position) {
    const std::lock_guard lock(m_mutex);
    // Draws nothing: the thread shows the new position at its next pass.
    m_bar.pos = position;
}

void TerminalProgress::Hide() {
    const std::lock_guard lock(m_mutex);
    m_bar.mode = BarState::Mode::Hidden;
    ClearLocked();
}

void TerminalProgress::PrintAround(const std::function<void()>& print) {
    const std::lock_guard lock(m_mutex);
    ClearLocked();
    // Runs under the mutex, which is not recursive, so `print` must not call this object's
    // methods.
    print();
    if (m_bar.mode != BarState::Mode::Hidden)
        DrawLocked();
}

void TerminalProgress::Run(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // The predicate is constantly false, so only the interval or a stop request ends the wait.
        // The mutex is free meanwhile, which lets the other methods in.
        m_wake.wait_for(lock, stop, kRedrawInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        if (m_bar.mode != BarState::Mode::Hidden) {
            ++m_bar.frame;
            DrawLocked();
        }
    }
}

void TerminalProgress::DrawLocked() {
    std::string line = BarText(m_label, m_bar, BarState::Clock::now());
    FitToTerminal(line, ConsoleColumns(m_terminal));
    // The escape sequence erases to the end of the line, so nothing remains of a longer text drawn
    // before.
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

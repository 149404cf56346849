#pragma once

#include "cli/ProgressBarText.h"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace quelvar::cli {

// The upload's progress bar on a terminal, drawn on one line that is rewritten in place:
// while the run waits, a busy indicator that moves; while the records are sent, the
// records counted so far against the total, the rate and the time left. A thread of its
// own redraws it ten times a second, so the indicator moves while the run blocks in a
// wait and counting a record costs the run next to nothing.
class TerminalProgress {
public:
    explicit TerminalProgress(std::FILE* terminal);
    ~TerminalProgress(); // stops the thread and takes the bar off the terminal
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void SetLabel(const std::string& text); // shown in front of the bar
    void StartBusy();
    void StopBusy(); // hidden until the next range
    void SetRange(std::size_t maximum);
    void SetPos(std::size_t position);
    void Hide();

    // Runs `print` (which writes whole lines to the same screen) with the bar taken off the
    // terminal, and draws the bar again after it.
    void PrintAround(const std::function<void()>& print);

private:
    void Run(const std::stop_token& stop);
    void DrawLocked();
    void ClearLocked();

    std::FILE* m_terminal;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    BarState m_bar;
    std::string m_label;
    bool m_drawn = false;
    std::jthread m_thread; // last: started once everything above is ready
};

} // namespace quelvar::cli

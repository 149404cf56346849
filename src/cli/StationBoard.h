#pragma once

#include "cli/ProgressBarText.h"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::cli {

// The modules of a batch on a terminal: one line each, its module's name first, then what
// its run does (the status and its bar) and at the end its outcome. The lines are drawn
// below what the terminal shows and rewritten in place, ten times a second by a thread of
// its own and at once when a line's text changes, so that the runs pay next to nothing
// for it.
class StationBoard {
public:
    StationBoard(std::FILE* terminal, const std::vector<std::string>& names);
    ~StationBoard(); // draws the last state, and leaves the cursor below the lines
    StationBoard(const StationBoard&) = delete;
    StationBoard& operator=(const StationBoard&) = delete;

    void SetStatus(std::size_t row, const std::string& text);
    void StartBusy(std::size_t row);
    void HideBar(std::size_t row);
    void SetRange(std::size_t row, std::size_t maximum);
    void SetPos(std::size_t row, std::size_t position);
    // The run of the row has ended: `outcome` stays on its line.
    void Finish(std::size_t row, const std::string& outcome);

    // The lines as they are drawn now, without the terminal's control sequences.
    std::vector<std::string> Lines() const;

private:
    struct Row {
        std::string name;
        std::string status;
        BarState bar;
        std::string outcome; // once the run has ended
    };

    void Run(const std::stop_token& stop);
    std::string LineLocked(const Row& row, BarState::Clock::time_point now) const;
    void DrawLocked();

    std::FILE* m_terminal;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<Row> m_rows;
    std::size_t m_nameWidth = 0;
    bool m_drawn = false;
    std::jthread m_thread; // last: started once everything above is ready
};

} // namespace quelvar::cli

#pragma once

#include <chrono>

namespace quelvar::hostile {

// How long the calling thread took from Start to Stop, and how much of that it was ready
// to run but waited for a processor (the run queue wait of /proc/thread-self/schedstat).
// On a machine whose cores are busy with other work, that wait can add up to seconds; a
// time limit on the thread's own waits leaves it out.
class RunClock {
public:
    void Start();
    void Stop();

    std::chrono::milliseconds Took() const { return m_took; }
    std::chrono::milliseconds Starved() const { return m_starved; }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::nanoseconds m_queuedAtStart{};
    std::chrono::milliseconds m_took{};
    std::chrono::milliseconds m_starved{};
};

} // namespace quelvar::hostile

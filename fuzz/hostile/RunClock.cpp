#include "hostile/RunClock.h"

#include <fstream>

namespace quelvar::hostile {

namespace {

// The calling thread's time waiting on a run queue so far; 0 where the system does not
// tell it, which leaves the whole time to the limit.
std::chrono::nanoseconds Queued() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    if (!(schedstat >> running >> waiting))
        return {};
    return std::chrono::nanoseconds(waiting);
}

} // namespace

void RunClock::Start() {
    m_queuedAtStart = Queued();
    m_start = std::chrono::steady_clock::now();
}

void RunClock::Stop() {
    const auto end = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds queued = Queued() - m_queuedAtStart;
    m_took = std::chrono::duration_cast<std::chrono::milliseconds>(end - m_start);
    m_starved = std::chrono::duration_cast<std::chrono::milliseconds>(queued);
}

} // namespace quelvar::hostile

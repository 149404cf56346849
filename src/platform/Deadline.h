#pragma once

#include <chrono>

namespace quelvar {

// A point in time that a wait must not pass, fixed when the deadline is made; every wait
// of one operation is computed from it, so that retries never stretch the time-out.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds timeout) : m_end(Clock::now() + timeout) {}

    bool Expired() const { return Clock::now() >= m_end; }

    // Whole milliseconds left, rounded up so that a wait never ends early; 0 once expired.
    int RemainingMs() const {
        const auto left = m_end - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

private:
    Clock::time_point m_end;
};

} // namespace quelvar

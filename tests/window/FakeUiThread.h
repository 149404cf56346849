#pragma once

#include "window/UiThread.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quelvar::test {

// The window's thread without a toolkit: the thread that makes it is the window's thread,
// and the work of other threads waits in one queue until that thread serves it. Call
// from another thread returns once the work has been served; Post returns at once; work
// posted for later is due when its delay has passed, and is served with the rest. So a
// test decides when the window's thread does anything, and can hold the timed work back
// to make the interleavings it wants. What is left unserved is dropped with the object.
class FakeUiThread final : public IUiThread {
public:
    using Clock = std::chrono::steady_clock;

    FakeUiThread() = default;
    ~FakeUiThread();
    FakeUiThread(const FakeUiThread&) = delete;
    FakeUiThread& operator=(const FakeUiThread&) = delete;

    void Call(const std::function<void()>& work) override;
    void Post(std::function<void()> work) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    void ServeUntil(const std::function<bool()>& done) override;
    bool IsUiThread() const override { return std::this_thread::get_id() == m_owner; }

    // The test's own bounded wait: serves until `done` holds; false if `timeout` passed
    // first.
    bool Serve(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Serves whatever is queued or due now, and whatever that queues in turn, until
    // nothing is left to do at once.
    void ServeWhatIsDue();
    // Serves for `duration`, timed work included as it falls due.
    void ServeFor(std::chrono::milliseconds duration);

    // Drops whatever waits to be served, as the window's going drops it. No thread may
    // wait in Call then.
    void DropPendingWork();
    // While held, timed work stays unserved however long it is due.
    void HoldTimedWork(bool held);
    // Waits, serving nothing, until `count` entries wait in the queue; false at the time-out.
    bool WaitForQueued(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t QueuedCount() const;
    std::size_t TimedCount() const;

private:
    struct Entry {
        std::function<void()> work;
        bool* served = nullptr; // a waiting Call's flag
    };
    // Runs one entry if one is ready; false when none is.
    bool ServeOne(std::unique_lock<std::mutex>& lock);

    const std::thread::id m_owner = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_queue;
    // Due time and order of posting -> work.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> m_timed;
    std::uint64_t m_timedPosted = 0;
    bool m_timedHeld = false;
};

} // namespace quelvar::test

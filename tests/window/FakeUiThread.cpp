/*
 * Runs work on the thread that created the object, from a first-in first-out queue and a map of
 * timed work sorted by due time, both guarded by m_mutex. Posting adds an entry and signals
 * m_changed; the owner takes entries out through ServeOne, which the serving methods use directly
 * or by way of Serve. The lock is released while work or a caller's done condition runs, so either
 * may post again. Serve reports a call from another thread as a test failure and carries on.
 */
#include "FakeUiThread.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quelvar::test {

namespace {

// How often a serving loop looks at its condition when nothing is queued: the conditions
// of the window logic (a run's thread has ended) change without telling this queue.
constexpr std::chrono::milliseconds kLookAgain(1);

} // namespace

FakeUiThread::~FakeUiThread() {
    const std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_queue)
        if (entry.served != nullptr)
            ADD_FAILURE() << "a thread still waits for the window's thread when it goes";
}

// On the owner's thread the work runs at once, ahead of anything queued, because waiting there
// would leave nobody to serve it. From another thread the entry refers to this call's work and
// local flag, which stay valid only because the call waits until the flag is set.
void FakeUiThread::Call(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return;
    }
    std::unique_lock lock(m_mutex);
    bool served = false;
    m_queue.push_back({[&work] { work(); }, &served});
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return served; });
}

void FakeUiThread::Post(std::function<void()> work) {
    const std::lock_guard lock(m_mutex);
    m_queue.push_back({std::move(work), nullptr});
    m_changed.notify_all();
}

void FakeUiThread::PostAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    if (!IsUiThread())
        ADD_FAILURE() << "timed work posted from another thread than the window's";
    const std::lock_guard lock(m_mutex);
    // The counter keeps the keys distinct and puts work with equal due times in posting order.
    m_timed.emplace(std::make_pair(Clock::now() + delay, m_timedPosted++), std::move(work));
    m_changed.notify_all();
}

void FakeUiThread::ServeUntil(const std::function<bool()>& done) {
    // The window's own wait has no time-out: a test that hangs here is ended by CTest's.
    while (!Serve(done, std::chrono::hours(1))) {
    }
}

// Needs the lock held and returns with it held, though it is released while the work runs. The
// entry is taken out first, so a nested serve cannot run it twice. Queued work goes before timed
// work, even timed work long due.
bool FakeUiThread::ServeOne(std::unique_lock<std::mutex>& lock) {
    if (!m_queue.empty()) {
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        entry.work();
        lock.lock();
        if (entry.served != nullptr) {
            *entry.served = true;
            m_changed.notify_all();
        }
        return true;
    }
    if (m_timedHeld || m_timed.empty() || m_timed.begin()->first.first > Clock::now())
        return false;
    std::function<void()> work = std::move(m_timed.begin()->second);
    m_timed.erase(m_timed.begin());
    lock.unlock();
    work();
    lock.lock();
    return true;
}

bool FakeUiThread::Serve(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!IsUiThread())
        ADD_FAILURE() << "served from another thread than the window's";
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        lock.unlock();
        const bool finished = done();
        lock.lock();
        if (finished)
            return true;
        if (ServeOne(lock))
            continue;
        const Clock::time_point now = Clock::now();
        // The deadline is looked at only once nothing is ready, so a zero timeout still serves all
        // ready work.
        if (now >= deadline)
            return false;
        Clock::time_point wake = std::min(deadline, now + kLookAgain);
        // Held work is left out: once past, its due time would end each wait at once and make the
        // loop spin.
        if (!m_timedHeld && !m_timed.empty())
            wake = std::min(wake, m_timed.begin()->first.first);
        m_changed.wait_until(lock, wake);
    }
}

void FakeUiThread::ServeWhatIsDue() {
    std::unique_lock lock(m_mutex);
    while (ServeOne(lock)) {
    }
}

void FakeUiThread::ServeFor(std::chrono::milliseconds duration) {
    Serve([] { return false; }, duration);
}

void FakeUiThread::DropPendingWork() {
    const std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_queue)
        if (entry.served != nullptr)
            ADD_FAILURE() << "a thread waits for work that is dropped";
    m_queue.clear();
    m_timed.clear();
    m_timedHeld = false;
}

void FakeUiThread::HoldTimedWork(bool held) {
    const std::lock_guard lock(m_mutex);
    m_timedHeld = held;
}

bool FakeUiThread::WaitForQueued(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_queue.size() >= count; });
}

std::size_t FakeUiThread::QueuedCount() const {
    const std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::size_t FakeUiThread::TimedCount() const {
    const std::lock_guard lock(m_mutex);
    return m_timed.size();
}

} // namespace quelvar::test

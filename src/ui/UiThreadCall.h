#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quelvar {

// Guards the hand-over of every call to the window's thread. One mutex for the whole
// process: it exists before either thread touches it, so the thread checker sees each
// hand-over through it and nothing has to reach the window's thread before the lock.
inline std::mutex& UiCallMutex() {
    static std::mutex handOver;
    return handOver;
}

// Carries `work` out on the thread that owns `context` and returns once it has been done:
// directly when called on that thread, otherwise through that thread's event loop while
// the caller waits. Calls from one thread are carried out in the order they were made.
//
// This is a blocking queued call; the hand-over and the wait go through a standard mutex
// rather than Qt's internal ones, so that the thread checker sees the order of the two
// threads' work as well.
template <typename Work> void CallOnUiThread(QObject* context, Work&& work) {
    if (QThread::currentThread() == context->thread()) {
        std::forward<Work>(work)();
        return;
    }
    std::condition_variable doneSignal;
    bool done = false;
    std::unique_lock<std::mutex> waiting(UiCallMutex());
    QMetaObject::invokeMethod(
        context,
        [&] {
            std::unique_lock<std::mutex> handOver(UiCallMutex());
            // Not held while working: the work may run a message box, whose event loop
            // serves the calls of other threads.
            handOver.unlock();
            work();
            handOver.lock();
            done = true;
            // Signalled under the lock: the caller cannot leave, and take the signal with
            // it, before this call has let go of it.
            doneSignal.notify_one();
        },
        Qt::QueuedConnection);
    doneSignal.wait(waiting, [&] { return done; });
}

// Hands `work` to the thread that owns `context` and returns at once; the work is carried
// out in call order with the calls of CallOnUiThread, and dropped if `context` goes first.
// Through the same mutex, so that the thread checker sees the order of the two threads.
template <typename Work> void PostToUiThread(QObject* context, Work&& work) {
    const std::lock_guard<std::mutex> handOver(UiCallMutex());
    QMetaObject::invokeMethod(
        context,
        [work = std::forward<Work>(work)]() mutable {
            { const std::lock_guard<std::mutex> taken(UiCallMutex()); }
            work();
        },
        Qt::QueuedConnection);
}

} // namespace quelvar

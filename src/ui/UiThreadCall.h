#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quelvar {

// Carries `work` out on the thread that owns `context` and returns once it has been done:
// directly when called on that thread, otherwise through that thread's event loop while
// the caller waits. Calls from one thread are carried out in the order they were made.
//
// This is a blocking queued call; the hand-over and the wait go through a standard mutex,
// not Qt's internal one, so that the thread checker sees the order of the two threads'
// work as well.
template <typename Work> void CallOnUiThread(QObject* context, Work&& work) {
    if (QThread::currentThread() == context->thread()) {
        std::forward<Work>(work)();
        return;
    }
    std::mutex handOver;
    std::condition_variable doneSignal;
    bool done = false;
    std::unique_lock<std::mutex> waiting(handOver);
    QMetaObject::invokeMethod(
        context,
        [&] {
            { const std::lock_guard<std::mutex> takeOver(handOver); }
            work();
            const std::lock_guard<std::mutex> finish(handOver);
            done = true;
            // Signalled under the lock: the caller cannot leave, and take the mutex and
            // the signal with it, before this call has let go of them.
            doneSignal.notify_one();
        },
        Qt::QueuedConnection);
    doneSignal.wait(waiting, [&] { return done; });
}

} // namespace quelvar

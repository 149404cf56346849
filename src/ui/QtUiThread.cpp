/*
 * Hands work to the thread that owns m_context, directly, queued or after a delay, and keeps
 * events flowing during a wait.
 */
#include "ui/QtUiThread.h"

#include "ui/UiThreadCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace quelvar {

void QtUiThread::Call(const std::function<void()>& work) {
    CallOnUiThread(m_context, work);
}

void QtUiThread::Post(std::function<void()> work) {
    PostToUiThread(m_context, std::move(work));
}

void QtUiThread::PostAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, m_context, std::move(work));
}

void QtUiThread::ServeUntil(const std::function<bool()>& done) {
    // The condition is tested before the first batch of events and again after each, with a batch
    // limited to about 20 ms.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool QtUiThread::IsUiThread() const {
    return QThread::currentThread() == m_context->thread();
}

} // namespace quelvar

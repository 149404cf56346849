#pragma once

#include "window/UiThread.h"

#include <QObject>

namespace quelvar {

// The window's thread as Qt reaches it: the event loop of the thread that owns `context`.
// Work posted for later is dropped when `context` goes.
class QtUiThread : public IUiThread {
public:
    explicit QtUiThread(QObject* context) : m_context(context) {}

    void Call(const std::function<void()>& work) override;
    void Post(std::function<void()> work) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    void ServeUntil(const std::function<bool()>& done) override;
    bool IsUiThread() const override;

private:
    QObject* m_context;
};

} // namespace quelvar

#pragma once

#include <chrono>
#include <functional>

namespace quelvar {

// The thread that owns a window's controls, as the window logic reaches it from a run's
// worker thread. Each toolkit carries the work out through its own event loop.
class IUiThread {
public:
    // Carries `work` out on the window's thread and returns once it has been done: directly
    // on that thread, otherwise while the caller waits. Calls from one thread are carried
    // out in the order they were made, and in order with the posted work.
    virtual void Call(const std::function<void()>& work) = 0;

    // Hands `work` to the window's thread and returns at once; dropped if the window goes
    // first.
    virtual void Post(std::function<void()> work) = 0;

    // On the window's thread: carries `work` out there once `delay` has passed, unless the
    // window goes first.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // On the window's thread: serves the calls of other threads until `done` holds.
    virtual void ServeUntil(const std::function<bool()>& done) = 0;

    virtual bool IsUiThread() const = 0;

protected:
    ~IUiThread() = default;
};

} // namespace quelvar

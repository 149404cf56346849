#pragma once

#include "window/UiThread.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace quelvar {

// The window's thread as Win32 reaches it: the thread that made this object, through the
// messages of the window attached to it. A call from another thread is a message sent to
// the window (the caller waits while the window's thread carries it out); posted work
// waits in a queue that this object owns and is woken by a posted message, so that
// nothing is left behind when the window goes; delayed work is a timer of the window.
class Win32UiThread : public IUiThread {
public:
    Win32UiThread();
    ~Win32UiThread();
    Win32UiThread(const Win32UiThread&) = delete;
    Win32UiThread& operator=(const Win32UiThread&) = delete;

    // The window whose messages carry the work; without one, calls from other threads and
    // posted work are dropped.
    void Attach(HWND window);
    void Detach();

    // Called by the window's procedure with each of its messages: true when it was one of
    // this object's, which it has then handled.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void Call(const std::function<void()>& work) override;
    void Post(std::function<void()> work) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    void ServeUntil(const std::function<bool()>& done) override;
    bool IsUiThread() const override;

private:
    // Carries out the work posted so far, in order.
    void RunPosted();

    const DWORD m_threadId;
    std::atomic<HWND> m_window{nullptr};
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    bool m_wakeUpPending = false;
    std::map<UINT_PTR, std::function<void()>> m_timers;
    UINT_PTR m_lastTimer;
};

// One message of a dialog's thread handled as a dialog's modal loop handles it: the
// dialog's keys (Tab, Enter, Escape) through the dialog manager, everything else to its
// window. `dialog` may be null.
void DispatchDialogMessage(HWND dialog, MSG& message);

} // namespace quelvar

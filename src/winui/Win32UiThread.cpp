#include "winui/Win32UiThread.h"

#include <algorithm>
#include <optional>

namespace quelvar {

namespace {

// Private messages of the window: a call from another thread (lParam: the work), and the
// wake-up for posted work.
constexpr UINT kCallMessage = WM_APP + 0x51;
constexpr UINT kPostedMessage = WM_APP + 0x52;

// The window's timers for delayed work count up from here, clear of the ids a dialog's
// controls use.
constexpr UINT_PTR kFirstTimer = 0x5100;

} // namespace

Win32UiThread::Win32UiThread() : m_threadId(::GetCurrentThreadId()), m_lastTimer(kFirstTimer) {}

Win32UiThread::~Win32UiThread() {
    Detach();
}

void Win32UiThread::Attach(HWND window) {
    m_window.store(window);
}

void Win32UiThread::Detach() {
    const HWND window = m_window.exchange(nullptr);
    if (window != nullptr)
        for (const auto& timer : m_timers)
            ::KillTimer(window, timer.first);
    m_timers.clear();
    const std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.clear();
    m_wakeUpPending = false;
}

bool Win32UiThread::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kCallMessage:
        // Work posted before the call was made goes first.
        RunPosted();
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return true;
    case kPostedMessage:
        RunPosted();
        return true;
    case WM_TIMER: {
        const auto timer = m_timers.find(static_cast<UINT_PTR>(wParam));
        if (timer == m_timers.end())
            return false;
        ::KillTimer(m_window.load(), timer->first);
        const std::function<void()> work = std::move(timer->second);
        m_timers.erase(timer);
        work();
        return true;
    }
    default:
        return false;
    }
}

void Win32UiThread::RunPosted() {
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(m_postedMutex);
            if (m_posted.empty()) {
                m_wakeUpPending = false;
                return;
            }
            work = std::move(m_posted.front());
            m_posted.pop_front();
        }
        work();
    }
}

void Win32UiThread::Call(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return;
    }
    // Sent, not posted: the caller waits until the window's thread has carried it out, and
    // calls from one thread arrive in the order they were made.
    if (const HWND window = m_window.load())
        ::SendMessageW(window, kCallMessage, 0, reinterpret_cast<LPARAM>(&work));
}

void Win32UiThread::Post(std::function<void()> work) {
    const std::lock_guard<std::mutex> lock(m_postedMutex);
    const HWND window = m_window.load();
    if (window == nullptr)
        return;
    m_posted.push_back(std::move(work));
    // One wake-up at a time: it carries out everything queued by then.
    if (!m_wakeUpPending)
        m_wakeUpPending = ::PostMessageW(window, kPostedMessage, 0, 0) != FALSE;
}

void Win32UiThread::PostAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    const HWND window = m_window.load();
    if (window == nullptr)
        return;
    const UINT_PTR timer = ++m_lastTimer;
    const auto milliseconds = static_cast<UINT>(std::max<long long>(delay.count(), 0));
    if (::SetTimer(window, timer, milliseconds, nullptr) != 0)
        m_timers.emplace(timer, std::move(work));
}

void Win32UiThread::ServeUntil(const std::function<bool()>& done) {
    std::optional<WPARAM> quit;
    while (!done()) {
        // Messages sent from other threads are carried out while this thread waits or
        // looks; a short wait looks at `done` again when nothing comes.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Served to the end all the same: the caller may wait for a thread that waits
            // for this one. The request to quit is left for the loop that waits for it.
            if (message.message == WM_QUIT)
                quit = message.wParam;
            else
                DispatchDialogMessage(m_window.load(), message);
        }
    }
    if (quit)
        ::PostQuitMessage(static_cast<int>(*quit));
}

bool Win32UiThread::IsUiThread() const {
    return ::GetCurrentThreadId() == m_threadId;
}

void DispatchDialogMessage(HWND dialog, MSG& message) {
    if (dialog != nullptr && ::IsDialogMessageW(dialog, &message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

} // namespace quelvar

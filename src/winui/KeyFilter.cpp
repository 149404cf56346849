/*
 * Installs a message-filter hook on the current thread for each object and links the object into a
 * thread-local list. The hook procedure is given no object, so it walks that list and asks each
 * filter whose dialog the message belongs to; the first that swallows it ends the walk.
 */
#include "winui/KeyFilter.h"

namespace quelvar {

namespace {

// The filters of this thread, the newest first.
thread_local KeyFilter* t_filters = nullptr;

} // namespace

KeyFilter::KeyFilter(HWND dialog, std::function<bool(const MSG&)> swallows)
    : m_dialog(dialog), m_swallows(std::move(swallows)),
      m_hook(::SetWindowsHookExW(WH_MSGFILTER, Filter, nullptr, ::GetCurrentThreadId())),
      m_next(t_filters) {
    t_filters = this;
}

KeyFilter::~KeyFilter() {
    if (m_hook != nullptr)
        ::UnhookWindowsHookEx(m_hook);
    // Unlinked wherever it stands in the list, so filters may go in any order.
    for (KeyFilter** link = &t_filters; *link != nullptr; link = &(*link)->m_next)
        if (*link == this) {
            *link = m_next;
            break;
        }
}

LRESULT CALLBACK KeyFilter::Filter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        for (const KeyFilter* filter = t_filters; filter != nullptr; filter = filter->m_next) {
            const bool ours =
                message.hwnd == filter->m_dialog || ::IsChild(filter->m_dialog, message.hwnd);
            if (ours && filter->m_swallows(message))
                return TRUE;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace quelvar

/*
 * Catches a thread's dialogs as they are activated, through a CBT hook. Windows hands the static
 * procedure no object, so it finds the one to serve in a thread-local pointer.
 */
#include "ThreadDialogHook.h"

#include <string>

namespace quelvar::test {

namespace {

thread_local ThreadDialogHook* t_hook = nullptr;

bool IsDialog(HWND window) {
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    return std::wstring(className) == L"#32770";
}

} // namespace

ThreadDialogHook::ThreadDialogHook(HWND mainWindow, std::function<void(HWND)> activated)
    : m_mainWindow(mainWindow), m_activated(std::move(activated)) {
    t_hook = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, &ThreadDialogHook::Proc, nullptr, ::GetCurrentThreadId());
}

ThreadDialogHook::~ThreadDialogHook() {
    if (m_hook != nullptr)
        ::UnhookWindowsHookEx(m_hook);
    t_hook = nullptr;
}

LRESULT CALLBACK ThreadDialogHook::Proc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && t_hook != nullptr) {
        const auto window = reinterpret_cast<HWND>(wParam);
        // The insert comes last, so only dialogs are remembered. It yields false for a handle
        // already in the set: a dialog activated again, say after another window had the focus, is
        // not handed over twice.
        if (window != t_hook->m_mainWindow && IsDialog(window) &&
            t_hook->m_handed.insert(window).second)
            t_hook->m_activated(window);
    }
    // The next hook's result is passed on, as a nonzero one would prevent the activation.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void PostOk(HWND dialog) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

} // namespace quelvar::test

#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <set>

namespace quelvar::test {

// Hands each dialog that this thread activates (a message box, the About box), other than
// `mainWindow`, to `activated`, once, on this thread as it is activated: inside the
// dialog's own modal loop, before it is painted. A hook of this thread alone, so that no
// other thread polls for dialogs and competes with what runs. One at a time on a thread.
class ThreadDialogHook {
public:
    ThreadDialogHook(HWND mainWindow, std::function<void(HWND dialog)> activated);
    ~ThreadDialogHook();
    ThreadDialogHook(const ThreadDialogHook&) = delete;
    ThreadDialogHook& operator=(const ThreadDialogHook&) = delete;

    bool Installed() const { return m_hook != nullptr; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);

    HWND m_mainWindow;
    std::function<void(HWND)> m_activated;
    std::set<HWND> m_handed;
    HHOOK m_hook = nullptr;
};

// Ends a dialog of this thread as its OK button would, once its loop gets to it.
void PostOk(HWND dialog);

} // namespace quelvar::test

#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>

namespace quelvar {

// Keeps chosen keys of a dialog from the dialog manager, as a filter that sees each message
// before it: the modal loop of a dialog box, and any loop that hands messages to
// IsDialogMessage, ask the thread's message filter first. Lives on the dialog's thread.
class KeyFilter {
public:
    // `swallows` is asked for every message of `dialog` and its controls; true keeps the
    // message from the dialog.
    KeyFilter(HWND dialog, std::function<bool(const MSG&)> swallows);
    ~KeyFilter();
    KeyFilter(const KeyFilter&) = delete;
    KeyFilter& operator=(const KeyFilter&) = delete;

private:
    static LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam);

    HWND m_dialog;
    std::function<bool(const MSG&)> m_swallows;
    HHOOK m_hook;
    KeyFilter* m_next; // the thread's other filters
};

} // namespace quelvar

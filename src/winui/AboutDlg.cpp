#include "winui/AboutDlg.h"

#include "winui/Resource.h"

#include <algorithm>

namespace quelvar {

namespace {

// Centred over its owner, as far as the owner's screen allows.
void CentreOverOwner(HWND box) {
    const HWND owner = ::GetWindow(box, GW_OWNER);
    if (owner == nullptr)
        return;
    RECT ownerRect;
    RECT boxRect;
    ::GetWindowRect(owner, &ownerRect);
    ::GetWindowRect(box, &boxRect);
    const int width = boxRect.right - boxRect.left;
    const int height = boxRect.bottom - boxRect.top;
    int left = (ownerRect.left + ownerRect.right - width) / 2;
    int top = (ownerRect.top + ownerRect.bottom - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& area = monitor.rcWork;
        left = std::max(static_cast<int>(area.left),
                        std::min(left, static_cast<int>(area.right) - width));
        top = std::max(static_cast<int>(area.top),
                       std::min(top, static_cast<int>(area.bottom) - height));
    }
    ::SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverOwner(box);
        return TRUE; // the focus on OK, the first control Tab reaches
    case WM_COMMAND:
        // OK, and Escape and the Close command, which the dialog manager turn into Cancel.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(box, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void ShowAboutBox(HWND owner) {
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutProc,
                      0);
}

} // namespace quelvar

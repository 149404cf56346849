#pragma once

#include "BarCount.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <vector>

namespace quelvar::test {

// What the window does to its progress bar, in order, as the bar receives it: every change
// of its position, with the range it was set in ("value/maximum"), every text, and whether
// the moving band (marquee) was started. Watches from the window's thread.
class BarWatch {
public:
    explicit BarWatch(HWND bar);
    ~BarWatch();
    BarWatch(const BarWatch&) = delete;
    BarWatch& operator=(const BarWatch&) = delete;

    std::vector<std::string> seen;
    std::vector<std::string> texts; // each text as it changed; "" while it shows none
    bool busySeen = false;

private:
    static LRESULT CALLBACK Record(HWND bar, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR watch);
    HWND m_bar;
    LRESULT m_lastPosition;
};

} // namespace quelvar::test

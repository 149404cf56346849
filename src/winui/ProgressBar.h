#pragma once

#include "window/ProgressDisplay.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace quelvar {

// Draws the window logic's progress bar on the common progress bar control: the moving
// band (marquee) while busy, otherwise the 32-bit range and position, and the bar's text
// centred on it. The text is the control's window text, painted after the control's own
// painting.
class ProgressBar {
public:
    ProgressBar() = default;
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Takes over the control's painting, until Detach or the end of this object.
    void Attach(HWND bar);
    void Detach();
    void Show(const ProgressBarView& view);

private:
    static LRESULT CALLBACK Paint(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data);

    HWND m_bar = nullptr;
};

} // namespace quelvar

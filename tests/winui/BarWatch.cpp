/*
 * Subclasses a progress bar and records what the messages reaching it change. The constructor
 * hooks Record in with a pointer to the watch, Record notes each outcome in the public members,
 * and the destructor unhooks it, as the pointer would dangle otherwise. Window subclassing does
 * not work across threads, so the watch must live on the bar's thread.
 */
#include "BarWatch.h"

#include "WindowDriver.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace quelvar::test {

namespace {

constexpr UINT_PTR kWatchId = 0x5157;

} // namespace

BarWatch::BarWatch(HWND bar) : m_bar(bar), m_lastPosition(::SendMessageW(bar, PBM_GETPOS, 0, 0)) {
    ::SetWindowSubclass(m_bar, Record, kWatchId, reinterpret_cast<DWORD_PTR>(this));
}

BarWatch::~BarWatch() {
    ::RemoveWindowSubclass(m_bar, Record, kWatchId);
}

LRESULT CALLBACK BarWatch::Record(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
    // The bar acts first, so the position and text read below are the new ones.
    const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
    auto& watch = *reinterpret_cast<BarWatch*>(data);
    switch (message) {
    case PBM_SETPOS: {
        const LRESULT position = ::SendMessageW(bar, PBM_GETPOS, 0, 0);
        if (position == watch.m_lastPosition)
            break;
        watch.m_lastPosition = position;
        const LRESULT maximum = ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
        watch.seen.push_back(std::to_string(position) + "/" + std::to_string(maximum));
        break;
    }
    case WM_SETTEXT: {
        const std::string text = Text(bar);
        // Only a repeat of the text just before is skipped: "a", "b", "a" gives three entries.
        if (watch.texts.empty() || watch.texts.back() != text)
            watch.texts.push_back(text);
        break;
    }
    case PBM_SETMARQUEE:
        if (wParam != 0 && (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0)
            watch.busySeen = true;
        break;
    default:
        break;
    }
    return result;
}

} // namespace quelvar::test

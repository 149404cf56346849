/*
 * Draws a text on top of a Windows progress bar control by subclassing it. Show turns a view into
 * the control's style, range, position and window text. The window text is the only place where
 * the bar's text is kept: Paint reads it back from there and draws it after the control has drawn
 * itself. Attach has to come before Show; Detach takes the subclass off again, as does the
 * destructor.
 */
#include "winui/ProgressBar.h"

#include "windows/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <string>

namespace quelvar {

namespace {

constexpr UINT_PTR kSubclassId = 1;
// Milliseconds between two steps of the moving band.
constexpr UINT kMarqueeStep = 30;

// The control works with int values, so a larger count is held at INT_MAX.
int BarValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

std::wstring WindowText(HWND window) {
    // One more character for the NUL that GetWindowTextW writes; the resize below then cuts the
    // string to what was copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The window text centred on the bar, in the dialog's font, over what the control drew.
void DrawBarText(HWND bar, HDC dc) {
    const std::wstring text = WindowText(bar);
    if (text.empty())
        return;
    RECT client;
    ::GetClientRect(bar, &client);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(bar), WM_GETFONT, 0, 0));
    // The device context may belong to a caller, so font, background mode and text colour are each
    // remembered here and put back after drawing.
    const HGDIOBJ oldFont = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
    if (oldFont != nullptr)
        ::SelectObject(dc, oldFont);
}

} // namespace

ProgressBar::~ProgressBar() {
    Detach();
}

void ProgressBar::Detach() {
    // A subclass is identified by its procedure and id together, so both have to match those in
    // Attach.
    if (m_bar != nullptr)
        ::RemoveWindowSubclass(m_bar, Paint, kSubclassId);
    m_bar = nullptr;
}

void ProgressBar::Attach(HWND bar) {
    m_bar = bar;
    ::SetWindowSubclass(m_bar, Paint, kSubclassId, 0);
}

void ProgressBar::Show(const ProgressBarView& view) {
    const LONG_PTR style = ::GetWindowLongPtrW(m_bar, GWL_STYLE);
    // Range and position stay untouched while busy; the text is emptied so that Paint draws
    // nothing over the moving band.
    if (view.busy) {
        ::SetWindowTextW(m_bar, L"");
        ::SetWindowLongPtrW(m_bar, GWL_STYLE, style | PBS_MARQUEE);
        ::SendMessageW(m_bar, PBM_SETMARQUEE, TRUE, kMarqueeStep);
        return;
    }
    // Only a bar that was busy needs this: the animation is stopped first, then the style bit
    // goes.
    if ((style & PBS_MARQUEE) != 0) {
        ::SendMessageW(m_bar, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrW(m_bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    }
    ::SendMessageW(m_bar, PBM_SETRANGE32, 0, BarValue(view.maximum));
    ::SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(BarValue(view.position)), 0);
    ::SetWindowTextW(m_bar, WideText(view.text).c_str());
}

LRESULT CALLBACK ProgressBar::Paint(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
    switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // A given device context (printing, or a caller that paints the control into its
        // own) is painted as it is; otherwise the invalid part of the window.
        if (wParam != 0) {
            const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
            DrawBarText(bar, reinterpret_cast<HDC>(wParam));
            return result;
        }
        // The paint is begun here and its context passed on in wParam, so the control and the text
        // both draw into it before EndPaint.
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(bar, &paint);
        ::DefSubclassProc(bar, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        DrawBarText(bar, dc);
        ::EndPaint(bar, &paint);
        return 0;
    }
    case WM_SETTEXT: {
        // A new text is painted at once.
        const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
        ::InvalidateRect(bar, nullptr, TRUE);
        return result;
    }
    default:
        return ::DefSubclassProc(bar, message, wParam, lParam);
    }
}

} // namespace quelvar

#pragma once

#include "winui/QuelvarDlg.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quelvar::test {

// The id of the icon control that shows the step.
int StepIconId(UploadStep step);

// Serves the window thread's messages, as the dialog's modal loop would, until `done` holds
// or `timeoutMs` has passed; returns done().
bool ServeUntil(CQuelvarDlg& window, const std::function<bool()>& done, int timeoutMs = 10000);
// Serves them for `ms` milliseconds.
void ServeFor(CQuelvarDlg& window, int ms);

// The window made modeless on this thread and shown, as the program shows it.
void CreateAndShow(CQuelvarDlg& window);

HWND Item(const CQuelvarDlg& window, int id);
// A window's text, UTF-8.
std::string Text(HWND window);
std::string ClassName(HWND window);

// The user's acts, as the controls tell them to the window: a click (BM_CLICK, carried out
// before it returns), a choice in a drop-down list (the selection, then the list's
// CBN_SELCHANGE), an address typed into the IP address control.
void Click(HWND button);
void Choose(HWND list, int index);
void TypeAddress(HWND field, int a, int b, int c, int d);
// The selected entry's text.
std::string ChosenText(HWND list);

// A drop of `paths` on `target` as the shell delivers one: WM_DROPFILES with a drop handle
// in global memory (wide paths, each ended by a NUL, the list by one more), which the window
// gives back.
void DropFiles(HWND target, const std::vector<std::wstring>& paths);

// A key pressed and let go on `control` as the keyboard delivers it: posted to the control,
// then served.
void PressKey(CQuelvarDlg& window, HWND control, UINT key);

// An icon's picture: its size and its colour pixels with their alpha, top row first.
struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const IconPicture&) const = default;
};
IconPicture PictureOf(HICON icon);
// The picture of the program's icon `id` at `size` pixels.
IconPicture ResourcePicture(int id, int size);

// The log panel's lines (split at CR LF), each without its time stamp; a line whose stamp
// does not have the form "YYYY/MM/DD HH:MM:SS : " is kept whole, behind "unstamped: ".
std::vector<std::string> LogLinesWithoutStamps(const CQuelvarDlg& window);

// Clicks Upload and serves the window until the run has ended; false at the time-out.
bool RunUploadToTheEnd(CQuelvarDlg& window, int timeoutMs = 20000);

// The path of a Linux file as Windows programs under Wine reach it (drive Z: is the root);
// a Windows path is left as it is.
std::string WindowsPath(const std::string& path);

} // namespace quelvar::test

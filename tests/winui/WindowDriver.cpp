/*
 * Drives the real window from a test: sends or posts the messages that a user's acts cause, runs
 * the window thread's loop, and reads the outcome back as text, pixels or log lines. Sent messages
 * are carried out before the call returns; posted ones need the loop served afterwards. The waits
 * rest on ServeUntil, which ends at a condition or a deadline. Window text is read as UTF-16 and
 * returned as UTF-8.
 */
#include "WindowDriver.h"

#include "windows/WideText.h"
#include "winui/Icons.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

#include <chrono>
#include <cstring>

namespace quelvar::test {

int StepIconId(UploadStep step) {
    switch (step) {
    case STEP_LINK:
        return IDC_LINK_TEST_ICON;
    case STEP_CHECK:
        return IDC_LOCAL_CHECK_ICON;
    case STEP_ERASE:
        return IDC_ERASED_ICON;
    case STEP_SEND:
        return IDC_RECEIVED_ICON;
    case STEP_FLASH:
        return IDC_FLASHED_ICON;
    }
    return 0;
}

bool ServeUntil(CQuelvarDlg& window, const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is part of the condition, so a time-out ends the loop just as success does.
    window.UiThread().ServeUntil(
        [&] { return done() || std::chrono::steady_clock::now() >= deadline; });
    // Asked again to tell success from a time-out; `done` must therefore bear being called after
    // it has held.
    return done();
}

// The condition never holds, which leaves the deadline as the one way out.
void ServeFor(CQuelvarDlg& window, int ms) {
    ServeUntil(
        window, [] { return false; }, ms);
}

// UpdateWindow paints at once, without waiting for the queue to be served.
void CreateAndShow(CQuelvarDlg& window) {
    const HWND handle = window.Create();
    ::ShowWindow(handle, SW_SHOW);
    ::UpdateWindow(handle);
}

HWND Item(const CQuelvarDlg& window, int id) {
    return ::GetDlgItem(window.Handle(), id);
}

std::string Text(HWND window) {
    // One character more than the length, for the NUL that GetWindowTextW writes. Resizing to the
    // count it returns cuts that off again: "ab" takes a buffer of 3 and ends at 2.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

std::string ClassName(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return Utf8Text(name);
}

void Click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

// CB_SETCURSEL does not notify the parent, so the notification a user's choice would cause is sent
// by hand.
void Choose(HWND list, int index) {
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
}

// The first number goes into the highest byte: 127, 0, 0, 1 becomes 0x7F000001.
void TypeAddress(HWND field, int a, int b, int c, int d) {
    ::SendMessageW(field, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(a, b, c, d)));
}

std::string ChosenText(HWND list) {
    const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    return Utf8Text(text);
}

void DropFiles(HWND target, const std::vector<std::wstring>& paths) {
    // Starts at 1 for the NUL that ends the list. Paths of 3 and 5 characters make 1 + 4 + 6 = 11.
    std::size_t characters = 1;
    for (const std::wstring& path : paths)
        characters += path.size() + 1;
    const std::size_t size = sizeof(DROPFILES) + characters * sizeof(wchar_t);
    // The zeroed memory supplies the list's last NUL: the loop below writes just the paths, each
    // with its own.
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
    // An offset in bytes from the start of the header, where `list` begins below.
    header->pFiles = sizeof(DROPFILES);
    header->pt = POINT{20, 20};
    header->fNC = FALSE;
    header->fWide = TRUE;
    auto* list = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        std::memcpy(list, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        list += path.size() + 1;
    }
    ::GlobalUnlock(memory);
    // The receiver lets go of the handle (DragFinish), whether it takes the drop or not.
    ::SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void PressKey(CQuelvarDlg& window, HWND control, UINT key) {
    // The low word of lParam is the repeat count, the scan code starts at bit 16, and the two top
    // bits mark a key that was down and is now released. Scan code 0x1C gives 0x001C0001 down and
    // 0xC01C0001 up.
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    ::PostMessageW(control, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    ::PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
    // The posted messages lie in the queue until the loop runs.
    ServeFor(window, 50);
}

IconPicture PictureOf(HICON icon) {
    IconPicture picture;
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info))
        return picture;
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    picture.width = bitmap.bmWidth;
    picture.height = bitmap.bmHeight;
    // At 32 bits a pixel the rows need no padding, so width times height values hold the picture:
    // 1024 for 32 x 32.
    picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                          static_cast<std::size_t>(picture.height));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(picture.height), picture.pixels.data(),
                &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return picture;
}

IconPicture ResourcePicture(int id, int size) {
    return PictureOf(LoadIconResource(id, size));
}

namespace {

// "YYYY/MM/DD HH:MM:SS : ": digits where the pattern has 9, the rest as it stands.
bool StartsWithStamp(const std::string& line) {
    // The pattern has 22 characters, the number LogLinesWithoutStamps cuts off. Only the form
    // counts: a month of 99 passes.
    static const std::string pattern = "9999/99/99 99:99:99 : ";
    if (line.size() < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == '9' ? !digit : line[i] != pattern[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> LogLinesWithoutStamps(const CQuelvarDlg& window) {
    const std::string text = Text(Item(window, IDC_LOG));
    std::vector<std::string> lines;
    // Without this, an empty log would come out as one empty line.
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        // On the last line `end` is npos, and substr clips the huge count to what is left. Text
        // that ends in CR LF therefore gives a final empty line.
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            lines.push_back(line);
        else if (StartsWithStamp(line))
            lines.push_back(line.substr(22));
        else
            lines.push_back("unstamped: " + line);
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

bool RunUploadToTheEnd(CQuelvarDlg& window, int timeoutMs) {
    Click(Item(window, IDC_UPLOAD));
    // The click has been carried out by now. If it started no run, the condition holds at once and
    // the result is true.
    return ServeUntil(
        window, [&] { return !window.IsRunActive(); }, timeoutMs);
}

std::string WindowsPath(const std::string& path) {
    // A relative path is also returned unchanged, with its slashes; "/tmp/a.S19" becomes
    // "Z:\tmp\a.S19".
    if (path.empty() || path.front() != '/')
        return path;
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

} // namespace quelvar::test

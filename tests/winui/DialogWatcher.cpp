/*
 * Finds the dialogs of a window thread by polling from a second thread, reads message boxes and
 * answers them. Watch lists the thread's windows about every 10 ms and passes each new visible
 * dialog to the callback; MessageBoxAnswerer supplies one that reads the box, stores it under a
 * mutex and then presses OK. The callback runs on the watching thread, so whatever it shares with
 * the window thread needs care.
 */
#include "DialogWatcher.h"

#include "TestDesktop.h"
#include "WindowDriver.h"

#include <chrono>

namespace quelvar::test {

namespace {

struct ThreadWindows {
    std::vector<HWND> windows;
};

BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<ThreadWindows*>(list)->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> WindowsOfThread(DWORD thread) {
    ThreadWindows list;
    ::EnumThreadWindows(thread, AddWindow, reinterpret_cast<LPARAM>(&list));
    return list.windows;
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
    reinterpret_cast<ThreadWindows*>(list)->windows.push_back(child);
    return TRUE;
}

// The system's icon IDI_... (its number: the A and W spellings of the ids differ in type).
IconPicture SystemIconPicture(LPSTR id) {
    return PictureOf(::LoadIconW(nullptr, MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id))));
}

} // namespace

DialogWatcher::DialogWatcher(DWORD uiThread, std::function<void(HWND)> seen, HWND ignored)
    : m_uiThread(uiThread), m_seen(std::move(seen)) {
    if (ignored != nullptr)
        m_known.insert(ignored);
    // Started last, because Watch reads m_known without a lock and must find the ignored window in
    // it.
    m_thread = std::thread([this] { Watch(); });
}

DialogWatcher::~DialogWatcher() {
    // The flag is read only between passes, so the join also waits for a callback that is still
    // running.
    m_stop = true;
    m_thread.join();
}

void DialogWatcher::Watch() {
    EnterTestDesktop();
    while (!m_stop) {
        for (const HWND window : WindowsOfThread(m_uiThread)) {
            // A dialog that is not visible yet is not marked as known, so a later pass still picks
            // it up. "#32770" is the system's window class for dialogs.
            if (m_known.count(window) != 0 || !::IsWindowVisible(window) ||
                ClassName(window) != "#32770")
                continue;
            m_known.insert(window);
            m_seen(window);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<HWND> ChildrenOfClass(HWND window, const std::string& className) {
    ThreadWindows children;
    ::EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&children));
    std::vector<HWND> matching;
    for (const HWND child : children.windows)
        if (ClassName(child) == className)
            matching.push_back(child);
    return matching;
}

SeenBox ReadMessageBox(HWND box) {
    SeenBox seen;
    seen.caption = Text(box);
    seen.owner = ::GetWindow(box, GW_OWNER);
    for (const HWND label : ChildrenOfClass(box, "Static")) {
        // The icon and the text of a message box are both Static children; the style's type bits
        // tell them apart.
        if ((::GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            const auto icon = reinterpret_cast<HICON>(::SendMessageW(label, STM_GETICON, 0, 0));
            const IconPicture shown = PictureOf(icon);
            // Compares the pictures, not the handles, so an icon counts as the system's when it
            // looks the same.
            seen.icon = shown == SystemIconPicture(IDI_ERROR)         ? BoxIcon::Error
                        : shown == SystemIconPicture(IDI_INFORMATION) ? BoxIcon::Information
                        : icon == nullptr                             ? BoxIcon::None
                                                                      : BoxIcon::Other;
        } else if (!Text(label).empty()) {
            seen.text = Text(label);
        }
    }
    std::vector<HWND> buttons;
    for (const HWND button : ChildrenOfClass(box, "Button"))
        if (::IsWindowVisible(button))
            buttons.push_back(button);
    // The size is tested first, which keeps buttons[0] from being read when no button is visible.
    seen.hasOnlyOk = buttons.size() == 1 && ::GetDlgCtrlID(buttons[0]) == IDOK;
    return seen;
}

// Posted, not sent: the caller does not wait for the other thread to handle the click.
void PressOk(HWND dialog) {
    ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// The watcher's thread may call the lambda at once, so the members it uses are initialized before
// m_watcher.
MessageBoxAnswerer::MessageBoxAnswerer(DWORD uiThread, HWND mainWindow,
                                       std::function<void(const SeenBox&)> whileShown)
    : m_whileShown(std::move(whileShown)),
      m_watcher(
          uiThread,
          [this](HWND box) {
              const SeenBox seen = ReadMessageBox(box);
              if (m_whileShown)
                  m_whileShown(seen);
              {
                  // Held for the push alone, so whileShown can call Seen() without a deadlock.
                  const std::lock_guard<std::mutex> lock(m_mutex);
                  m_seen.push_back(seen);
              }
              // Pressed after the box is stored, so Seen() already holds it when the window thread
              // goes on.
              PressOk(box);
          },
          mainWindow) {}

std::vector<SeenBox> MessageBoxAnswerer::Seen() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

} // namespace quelvar::test

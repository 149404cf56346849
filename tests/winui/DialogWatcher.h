#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::test {

// Looks, from a thread of its own, for the dialogs a window thread shows (message boxes,
// the About box, the file chooser, a main window), and hands each new one that shows to
// `seen`, once, on that thread, while the window thread sits in the dialog's modal loop.
// `seen` reads the dialog and ends it, as a user would.
class DialogWatcher {
public:
    // `ignored`: a window that is there already, e.g. the main window under test.
    DialogWatcher(DWORD uiThread, std::function<void(HWND dialog)> seen, HWND ignored = nullptr);
    ~DialogWatcher(); // stops looking
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

private:
    void Watch();

    DWORD m_uiThread;
    std::function<void(HWND)> m_seen;
    std::set<HWND> m_known;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The icon of a message box.
enum class BoxIcon { None, Error, Information, Other };

// A message box as the user saw it.
struct SeenBox {
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::None;
    bool hasOnlyOk = false; // one button, OK
    HWND owner = nullptr;
};

// What a message box shows.
SeenBox ReadMessageBox(HWND box);

// Answers every message box of the window thread with OK, after writing it down and after
// `whileShown` (on the watching thread, while the box is still open and the run waits).
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(DWORD uiThread, HWND mainWindow,
                                std::function<void(const SeenBox&)> whileShown = {});

    std::vector<SeenBox> Seen() const;

private:
    mutable std::mutex m_mutex;
    std::vector<SeenBox> m_seen;
    std::function<void(const SeenBox&)> m_whileShown;
    DialogWatcher m_watcher; // last: it stops before the rest goes
};

// The children of `window` whose window class is `className`, in z-order.
std::vector<HWND> ChildrenOfClass(HWND window, const std::string& className);

// Ends a dialog of another thread as its OK button would.
void PressOk(HWND dialog);

} // namespace quelvar::test

// What a run's worker thread asks of the window, carried out on the window's thread: the
// inputs read, the progress bar and its text, the log panel, in order and before each call
// returns.

#include "BarWatch.h"
#include "FixedLocalTime.h"
#include "WindowDriver.h"
#include "upload/Logger.h"
#include "windows/WideText.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quelvar {
namespace {

using test::Item;
using test::Text;

bool Busy(HWND bar) {
    return (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0;
}

// The bar's client area, pixel by pixel: as it paints itself on the screen (`onScreen`,
// painted afresh, then copied from the window), or into a bitmap it is handed.
std::vector<std::uint32_t> PaintedBar(HWND bar, bool onScreen) {
    RECT client;
    ::GetClientRect(bar, &client);
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    if (onScreen) {
        ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const HDC window = ::GetDC(bar);
        ::BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
        ::ReleaseDC(bar, window);
    } else {
        ::SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    }
    ::SelectObject(memory, old);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = client.right;
    format.bmiHeader.biHeight = -client.bottom;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(client.right * client.bottom));
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(client.bottom), pixels.data(), &format,
                DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// Runs `work` on a thread of its own while the window is served, until it is done.
void OnWorker(CQuelvarDlg& window, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(test::ServeUntil(
        window, [&] { return done.load(); }, 60000));
    worker.join();
}

TEST(HostCallsTest, AreCarriedOutOnTheWindowInOrderBeforeTheyReturn) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    const HWND bar = Item(window, IDC_PROGRESS);
    ::SetWindowTextW(Item(window, IDC_FILE_PATH), L"C:\\firmware\\\u00e9t\u00e9.S19");
    test::TypeAddress(Item(window, IDC_IP_ADDRESS), 192, 168, 4, 20);
    test::Choose(Item(window, IDC_COM_PORTS), 7);
    test::BarWatch watch(bar);
    std::string path, address, status;
    int port = -1;
    bool busyWhileBusy = false;
    bool busyAfterStop = true;
    int rangeAfterStop = -1;
    OnWorker(window, [&] {
        path = window.Host().GetFirmwarePath();
        address = window.Host().GetModuleAddress();
        port = window.Host().GetComPortIndex();
        window.Host().SetStatusText("Send firmware...");
        status = Text(Item(window, IDC_STATUS));
        // More records than 16 bits can count: the bar keeps the whole range.
        window.Host().SetProgressRange(70000);
        window.Host().SetProgressPos(69999);
        window.Host().StartBusyProgress();
        busyWhileBusy = Busy(bar);
        window.Host().StopBusyProgress();
        busyAfterStop = Busy(bar);
        rangeAfterStop = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    });
    EXPECT_EQ(path, "C:\\firmware\\\xc3\xa9t\xc3\xa9.S19") << "the path as UTF-8";
    EXPECT_EQ(address, "192.168.4.20");
    EXPECT_EQ(port, 7);
    EXPECT_EQ(status, "Send firmware...");
    EXPECT_NE(std::find(watch.seen.begin(), watch.seen.end(), "69999/70000"), watch.seen.end());
    EXPECT_TRUE(busyWhileBusy);
    EXPECT_TRUE(watch.busySeen) << "the moving band was started";
    EXPECT_FALSE(busyAfterStop);
    EXPECT_EQ(rangeAfterStop, 100) << "the busy bar stops counted, 0..100";
}

// Positions handed over without waiting never overtake the calls around them: a flood of
// them ends with the bar at the last operation's value, and no stale one comes after it.
TEST(HostCallsTest, PositionsHandedOverWithoutWaitingLandInOrder) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    test::BarWatch watch(Item(window, IDC_PROGRESS));
    constexpr int kRecords = 100000;
    OnWorker(window, [&] {
        for (int run = 0; run < 3; ++run) {
            window.Host().LockWindow();
            window.Host().SetProgressRange(kRecords);
            for (int record = 1; record <= kRecords; ++record)
                window.Host().SetProgressPos(static_cast<std::size_t>(record));
            window.Host().SetProgressPos(0);
            window.Host().SetStepIcon(STEP_SEND, STEP_DONE);
            window.Host().SetProgressPos(kRecords / 2); // after the end: must not be lost either
            window.Host().UnlockWindow();
        }
    });
    test::ServeFor(window, 100);
    EXPECT_EQ(::SendMessageW(Item(window, IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageW(Item(window, IDC_PROGRESS), PBM_GETPOS, 0, 0), 0)
        << "the unlocked window's 0 is the last word";
    // Each run: rising counts (those that went up), the position after the end, then the
    // unlocked window's 0; no count after the 0 of the end but that one position.
    const int runs = test::ExpectEachRunsCountInOrder(watch.seen, kRecords);
    EXPECT_EQ(runs, 3) << "a position is never dropped when no later one replaced it";
}

TEST(HostCallsTest, TheBarDrawsItsTextOnItself) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    const HWND bar = Item(window, IDC_PROGRESS);
    for (const bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on the screen" : "printed");
        window.ShowProgress({false, 100, 42, ""});
        const std::vector<std::uint32_t> bare = PaintedBar(bar, onScreen);
        window.ShowProgress({false, 100, 42, "42% \u2013 1:05 left"});
        EXPECT_EQ(Text(bar), "42% \u2013 1:05 left");
        const std::vector<std::uint32_t> withText = PaintedBar(bar, onScreen);
        ASSERT_EQ(bare.size(), withText.size());
        EXPECT_NE(bare, withText) << "the text is painted over the bar";
    }

    // Busy: the moving band, and no text.
    window.ShowProgress({true, 100, 42, "ignored"});
    EXPECT_TRUE(Busy(bar));
    EXPECT_EQ(Text(bar), "");
    window.ShowProgress({false, 100, 0, ""});
    EXPECT_FALSE(Busy(bar));
}

// The log panel as the logger writes it: lines separated by CR LF, the last one in view
// even when the user scrolled away, the user's selection left alone, and no limit on its
// length.
TEST(LogPanelTest, HoldsTheLoggerTextAndAlwaysShowsTheLastLine) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    const HWND log = Item(window, IDC_LOG);
    const LONG_PTR style = ::GetWindowLongPtrW(log, GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "no word wrap";
    EXPECT_TRUE((style & WS_VSCROLL) && (style & WS_HSCROLL));
    CLogger logger(&window.Log(), test::FixedLocalTime);

    logger.EndLine();
    logger.AddLine("Start loading firmware");
    EXPECT_EQ(Text(log), "2010/03/05 09:07:02 : Start loading firmware");
    for (int line = 0; line < 40; ++line)
        logger.AddLine("line " + std::to_string(line));
    logger.EndLine();
    logger.AddLine("");
    const std::string text = Text(log);
    EXPECT_TRUE(text.ends_with("line 39\r\n\r\n2010/03/05 09:07:02 : "))
        << text.substr(text.size() - 40);

    // The user scrolls back and selects the first line.
    ::SendMessageW(log, EM_LINESCROLL, 0, -1000);
    ASSERT_EQ(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    ::SendMessageW(log, EM_SETSEL, 0, 22);
    logger.AddLine("Firmware loading fails");
    const auto lines = static_cast<int>(::SendMessageW(log, EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(lines, 44);
    EXPECT_GT(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    RECT area;
    ::SendMessageW(log, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const LRESULT lastShown =
        ::SendMessageW(log, EM_CHARFROMPOS, 0, MAKELPARAM(area.left + 1, area.bottom - 2));
    EXPECT_EQ(HIWORD(lastShown), lines - 1) << "the last line is in view";
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 22u) << "the selection stays";
}

// Hidden while the many lines go in: on the test's display, Wine draws an edit control's
// scroll bars again at every change, some 50 ms each.
void HideForManyLines(const CQuelvarDlg& window) {
    ::ShowWindow(window.Handle(), SW_HIDE);
}

TEST(LogPanelTest, KeepsALogLongerThanAnEditControlHoldsByDefault) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    HideForManyLines(window);
    CLogger logger(&window.Log(), test::FixedLocalTime);
    // Some 44,000 characters: an edit control holds some 30,000 unless told otherwise.
    std::string expected;
    for (int line = 0; line < 1000; ++line) {
        const std::string text = "Record #" + std::to_string(line) + " sent -> OK";
        logger.AddLine(text);
        expected += (line == 0 ? "" : "\r\n") + logger.TimeStamp() + text;
    }
    EXPECT_EQ(Text(Item(window, IDC_LOG)).size(), expected.size());
    EXPECT_EQ(Text(Item(window, IDC_LOG)), expected);
}

TEST(LogPanelTest, LinesFromAWorkerArriveWholeAndInOrder) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    HideForManyLines(window);
    OnWorker(window, [&] {
        window.Logger().EndLine();
        for (int line = 0; line < 300; ++line)
            window.Logger().AddLine("line " + std::to_string(line));
    });
    const std::vector<std::string> lines = test::LogLinesWithoutStamps(window);
    ASSERT_EQ(lines.size(), 300u);
    for (int line = 0; line < 300; ++line)
        EXPECT_EQ(lines[static_cast<std::size_t>(line)], "line " + std::to_string(line));
}

} // namespace
} // namespace quelvar

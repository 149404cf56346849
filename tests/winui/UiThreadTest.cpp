// The window's thread as the window logic reaches it from other threads: calls and posted
// work in order, calls served inside the loops of modal boxes, delayed work, and nothing
// carried out once the window has gone.

#include "DialogWatcher.h"
#include "WindowDriver.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace quelvar {
namespace {

TEST(UiThreadTest, CallsAndPostsFromAThreadAreCarriedOutInTheOrderTheyWereMade) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    IUiThread& ui = window.UiThread();
    std::vector<int> done; // on the window's thread only
    std::vector<int> doneWhenCallReturned;
    std::vector<bool> onUiThread;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 2) {
                ui.Call([&, i] {
                    onUiThread.push_back(ui.IsUiThread());
                    done.push_back(i);
                });
                doneWhenCallReturned.push_back(static_cast<int>(done.size()));
            } else {
                ui.Post([&, i] {
                    onUiThread.push_back(ui.IsUiThread());
                    done.push_back(i);
                });
            }
        }
        finished = true;
    });
    EXPECT_TRUE(test::ServeUntil(window, [&] { return finished.load() && done.size() == 200; }));
    worker.join();
    ASSERT_EQ(done.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    // Each call had been carried out, with everything made before it, when it returned.
    for (std::size_t call = 0; call < doneWhenCallReturned.size(); ++call)
        EXPECT_EQ(doneWhenCallReturned[call], static_cast<int>(call * 3 + 3));
    EXPECT_EQ(std::count(onUiThread.begin(), onUiThread.end(), false), 0);
}

// A run's report waits for the window's thread while it sits in a modal box: the box's
// loop carries it out.
TEST(UiThreadTest, ACallIsCarriedOutWhileTheWindowShowsAModalBox) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    bool carriedOut = false;
    bool boxStillOpen = false;
    const test::DialogWatcher watcher(
        ::GetCurrentThreadId(),
        [&](HWND box) {
            window.UiThread().Call([&] { carriedOut = true; });
            boxStillOpen = ::IsWindowVisible(box) != FALSE;
            test::PressOk(box);
        },
        window.Handle());
    test::Click(test::Item(window, IDC_ABOUT));
    EXPECT_TRUE(carriedOut);
    EXPECT_TRUE(boxStillOpen);
}

TEST(UiThreadTest, DelayedWorkComesAfterItsDelayAndNeverAfterTheWindowWent) {
    auto window = std::make_unique<CQuelvarDlg>();
    test::CreateAndShow(*window);
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    window->UiThread().PostAfter(std::chrono::milliseconds(100),
                                 [&] { waited = std::chrono::steady_clock::now() - start; });
    EXPECT_TRUE(test::ServeUntil(
        *window, [&] { return waited.count() != 0; }, 5000));
    EXPECT_GE(waited, std::chrono::milliseconds(90));

    bool late = false;
    window->UiThread().PostAfter(std::chrono::milliseconds(50), [&] { late = true; });
    std::atomic<bool> posted{false};
    std::thread([&] {
        window->UiThread().Post([&] { late = true; });
        posted = true;
    }).join();
    ASSERT_TRUE(posted);
    window.reset();
    // Whatever is still queued for this thread comes now, and finds no window to run it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(late);
}

} // namespace
} // namespace quelvar

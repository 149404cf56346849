#pragma once

#include "FakeUiThread.h"
#include "FakeWindowView.h"
#include "LoaderPort.h"
#include "window/MainWindowLogic.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::test {

// How long a test waits for a run or a thread before it gives up: long enough for a loaded
// machine under the thread sanitizer or Wine.
inline constexpr std::chrono::milliseconds kPatience(30000);

// The window logic over a fake view on a fake window thread (this test's thread), set up as
// the window's creation does. Every request must reach the view on the window's thread.
class WindowFixture : public testing::Test {
protected:
    void SetUp() override { Open(); }

    void TearDown() override {
        logic.reset(); // ends any run first
        ui.DropPendingWork();
        EXPECT_EQ(view.requestsOffTheWindowThread.load(), 0)
            << "the view was asked something on another thread than the window's";
    }

    // A new window: network settings whose runs bind a port of their own.
    void Open(const NetworkSettings& network = LoopbackNetwork(9, 300, 300),
              const SerialSettings& serial = SerialSettings()) {
        logic.reset();
        ui.DropPendingWork(); // what the window that went left for later
        logic = std::make_unique<MainWindowLogic>(view, ui, network, serial);
        logic->OnInitDialog();
    }

    // Clicks Upload and leaves the run waiting for its first request to be served: the
    // run is active, the window not locked yet. An empty IP address field (0.0.0.0) makes
    // it a short run once served, with no traffic.
    void StartRunHeldAtItsFirstRequest() {
        logic->OnBnClickedUpload();
        ASSERT_TRUE(logic->IsRunActive());
        ASSERT_TRUE(ui.WaitForQueued(1, kPatience)) << "the run asks nothing of the window";
    }

    // Serves the window's thread until the run has ended; false at the time-out.
    bool ServeUntilTheRunEnds() {
        return ui.Serve([this] { return !logic->IsRunActive(); }, kPatience);
    }

    FakeUiThread ui;
    FakeWindowView view{ui};
    std::unique_ptr<MainWindowLogic> logic; // last: goes first
};

// The place of `call` in `calls`; calls.size() when it is not there.
std::size_t IndexOf(const std::vector<std::string>& calls, const std::string& call);

} // namespace quelvar::test

// The run's reports from its own thread: every one waits until the window's thread has
// shown it, except the record count, which is handed over without waiting and shown in
// as few bar updates as keep it current.

#include "WindowFixture.h"
#include "window/WindowUploadHost.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace quelvar::test {
namespace {

// A thread standing in for the run's: it does `work`, then says so.
class RunThread {
public:
    explicit RunThread(std::function<void()> work)
        : m_thread([this, work = std::move(work)] {
              work();
              m_done = true;
          }) {}
    ~RunThread() { m_thread.join(); }
    bool Done() const { return m_done.load(); }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Long enough for a pause to end, also on a loaded machine.
constexpr std::chrono::milliseconds kPauseAndMore = 3 * WindowUploadHost::kPositionPause;

class PositionHandOverTest : public WindowFixture {
protected:
    // The bar's position and range as each bar update showed them, busy as "busy".
    std::vector<std::string> CountsShown() const {
        std::vector<std::string> counts;
        for (std::string bar : view.CallsOf("bar "))
            counts.push_back(bar.substr(0, bar.find(' ')));
        return counts;
    }

    // Runs `work` on a thread of its own and serves the window's thread until it is done.
    void OnRunThread(std::function<void()> work) {
        RunThread run(std::move(work));
        ASSERT_TRUE(ui.Serve([&] { return run.Done(); }, kPatience));
    }

    // Hands `position` over from a thread of the run's while the window's thread serves
    // nothing: the hand-over does not wait for it.
    void HandOver(std::size_t position) {
        RunThread run([&] { Host().SetProgressPos(position); });
    }

    IUploadHost& Host() { return logic->Host(); }
};

TEST_F(PositionHandOverTest, ABurstOfPositionsGoesUpAsTheLastOneInOneBarUpdate) {
    constexpr std::size_t kRecords = 100000;
    OnRunThread([&] { Host().SetProgressRange(kRecords); });
    view.calls.clear();
    {
        // The window's thread does nothing while the run hands the whole count over.
        RunThread run([&] {
            for (std::size_t record = 1; record <= kRecords; ++record)
                Host().SetProgressPos(record);
        });
    }
    EXPECT_EQ(ui.QueuedCount(), 1u) << "one hand-over on its way, however many positions";
    ui.ServeWhatIsDue();
    EXPECT_EQ(CountsShown(), std::vector<std::string>{"100000/100000"});

    // The pause after an update ends with nothing new to show.
    ui.ServeFor(kPauseAndMore);
    EXPECT_EQ(CountsShown().size(), 1u);
    EXPECT_EQ(ui.TimedCount(), 0u);

    // After the pause the next position goes up at once again.
    HandOver(7);
    ui.ServeWhatIsDue();
    EXPECT_EQ(CountsShown(), (std::vector<std::string>{"100000/100000", "7/100000"}));
}

TEST_F(PositionHandOverTest, PositionsHandedOverDuringThePauseGoUpAtItsEnd) {
    OnRunThread([&] { Host().SetProgressRange(50); });
    view.calls.clear();
    ui.HoldTimedWork(true); // the pause lasts until the test ends it
    HandOver(1);
    ui.ServeWhatIsDue(); // 1 goes up; the pause begins
    HandOver(2);
    HandOver(3);
    ui.ServeWhatIsDue();
    EXPECT_EQ(CountsShown(), std::vector<std::string>{"1/50"}) << "not before the pause ends";
    ui.HoldTimedWork(false);
    ASSERT_TRUE(ui.Serve([&] { return CountsShown().size() == 2; }, kPatience));
    EXPECT_EQ(CountsShown(), (std::vector<std::string>{"1/50", "3/50"}));
}

// While positions keep coming, the window's thread wakes once a pause, at its end, and the
// run posts nothing: each wake-up costs the upload more than showing the position does.
TEST_F(PositionHandOverTest, WhilePositionsKeepComingTheWindowsThreadWakesOnceAPause) {
    OnRunThread([&] { Host().SetProgressRange(50); });
    view.calls.clear();
    ui.HoldTimedWork(true);
    HandOver(1);
    EXPECT_EQ(ui.QueuedCount(), 1u) << "the first position is posted at once";
    ui.ServeWhatIsDue();
    for (std::size_t position = 2; position <= 4; ++position) {
        HandOver(position);
        EXPECT_EQ(ui.QueuedCount(), 0u) << "nothing posted during a pause, at " << position;
        EXPECT_EQ(ui.TimedCount(), 1u) << "one pause at a time, at " << position;
        ui.HoldTimedWork(false);
        ASSERT_TRUE(ui.Serve([&] { return CountsShown().size() == position; }, kPatience));
        ui.HoldTimedWork(true);
    }
    EXPECT_EQ(CountsShown(), (std::vector<std::string>{"1/50", "2/50", "3/50", "4/50"}));

    // A pause that ends with nothing new is the last: the next position goes up at once.
    ui.HoldTimedWork(false);
    ui.ServeFor(kPauseAndMore);
    EXPECT_EQ(ui.TimedCount(), 0u);
    HandOver(5);
    EXPECT_EQ(ui.QueuedCount(), 1u);
    ui.ServeWhatIsDue();
    EXPECT_EQ(CountsShown().back(), "5/50");
}

// A report that waits shows after every position handed over before it, whether that
// position is on its way to the window's thread or waits for the pause to end.
TEST_F(PositionHandOverTest, APositionHandedOverBeforeAWaitedReportShowsBeforeItNeverAfter) {
    const struct {
        const char* name;
        std::function<void(MainWindowLogic&)> report;
        std::string shown; // the report's first request to the view
    } reports[] = {
        {"status", [](MainWindowLogic& w) { w.Host().SetStatusText("Send firmware..."); },
         "status Send firmware..."},
        {"step icon", [](MainWindowLogic& w) { w.Host().SetStepIcon(STEP_ERASE, STEP_DONE); },
         "step Erased done"},
        {"busy bar", [](MainWindowLogic& w) { w.Host().StartBusyProgress(); }, "bar busy"},
        {"message",
         [](MainWindowLogic& w) {
             w.Host().ShowMessage("Firmware loading succeed", "Success", MessageKind::Information);
         },
         "box information \"Success\" \"Firmware loading succeed\""},
        {"log line", [](MainWindowLogic& w) { w.Logger().AddLine("Firmware sending -> OK"); },
         "log Firmware sending -> OK"},
    };
    for (const bool duringThePause : {false, true}) {
        for (const auto& report : reports) {
            SCOPED_TRACE(std::string(report.name) +
                         (duringThePause ? ", during the pause" : ", on its way"));
            Open();
            ui.HoldTimedWork(true);
            OnRunThread([&] { Host().SetProgressRange(10); });
            if (duringThePause) {
                HandOver(1);
                ui.ServeWhatIsDue();
            }
            view.calls.clear();

            OnRunThread([&] {
                Host().SetProgressPos(2);
                report.report(*logic);
            });
            ui.HoldTimedWork(false);
            ui.ServeFor(kPauseAndMore); // the pause ends

            const std::size_t reportAt = IndexOf(view.calls, report.shown);
            ASSERT_LT(reportAt, view.calls.size());
            std::size_t lastTwo = view.calls.size();
            for (std::size_t at = 0; at < view.calls.size(); ++at) {
                if (view.calls[at].starts_with("bar 2/10"))
                    lastTwo = at;
            }
            EXPECT_LT(lastTwo, reportAt) << testing::PrintToString(view.calls);
        }
    }
}

TEST_F(PositionHandOverTest, APositionAfterTheSendingStepEndedIsNotLost) {
    for (const bool duringThePause : {false, true}) {
        SCOPED_TRACE(duringThePause ? "during the pause" : "at once");
        Open();
        OnRunThread([&] {
            Host().SetProgressRange(10);
            Host().SetProgressPos(10);
        });
        if (!duringThePause)
            ui.ServeFor(kPauseAndMore); // the pause ends
        OnRunThread([&] {
            Host().SetStepIcon(STEP_SEND, STEP_DONE);
            Host().SetProgressPos(4);
        });
        ASSERT_TRUE(ui.Serve([&] { return view.bar->position == 4; }, kPatience));
        EXPECT_EQ(test::BarText(*view.bar), "4/10") << "shown, without the counting's text";
        ui.ServeFor(kPauseAndMore);
        EXPECT_EQ(test::BarText(*view.bar), "4/10") << "and left there";
    }
}

TEST_F(PositionHandOverTest, ReadsAndReportsFromTheRunsThreadAreServedInOrderBeforeTheyReturn) {
    view.filePath = "/firmware/\xE5\x9B\xBA\xE4\xBB\xB6.S19";
    view.moduleAddress = "192.168.4.20";
    view.comPortIndex = 7;
    std::string path, address;
    int port = -1;
    std::vector<std::size_t> callsSeenAfterEach;
    view.calls.clear();
    OnRunThread([&] {
        path = Host().GetFirmwarePath();
        address = Host().GetModuleAddress();
        port = Host().GetComPortIndex();
        Host().LockWindow();
        callsSeenAfterEach.push_back(view.calls.size());
        Host().SetStatusText("Test Link...");
        callsSeenAfterEach.push_back(view.calls.size());
        Host().StopBusyProgress();
        callsSeenAfterEach.push_back(view.calls.size());
        Host().UnlockWindow();
        callsSeenAfterEach.push_back(view.calls.size());
    });
    EXPECT_EQ(path, view.filePath);
    EXPECT_EQ(address, "192.168.4.20");
    EXPECT_EQ(port, 7);
    ASSERT_EQ(callsSeenAfterEach.size(), 4u);
    EXPECT_EQ(view.calls[callsSeenAfterEach[0] - 1], "close command off");
    EXPECT_EQ(view.calls[callsSeenAfterEach[1] - 1], "status Test Link...");
    EXPECT_EQ(view.calls[callsSeenAfterEach[2] - 1], "bar 0/100");
    EXPECT_EQ(view.calls[callsSeenAfterEach[3] - 1], "bar 0/100");
    EXPECT_EQ(callsSeenAfterEach[3], view.calls.size());
}

} // namespace
} // namespace quelvar::test

// Whole upload runs started by the window logic's Upload handler, without a toolkit: the
// fake view stands for the window and this test's thread for the window's thread, and the
// run goes to the substitute module over loopback UDP.

#include "FastSettings.h"
#include "FaultList.h"
#include "RunFirmware.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "module-sim/UdpModule.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>

namespace quelvar::test {
namespace {

using Lines = std::vector<std::string>;

const Lines kPendingInLockOrder = {"Link test pending", "Erased pending", "Local check pending",
                                   "Received pending", "Flashed pending"};

// The helpers go in a fixed order: StartModule, since the window needs the module's port, then
// OpenOnTheModule, RunToTheEnd and ExpectTheWindowGivenBack. The base's TearDown drops the window,
// and with it a run still going, before the members here are destroyed, so the module and the
// directory outlast the run.
class WindowLogicRunTest : public WindowFixture {
protected:
    void SetUp() override {} // each test opens the window on its module

    // A second call puts a new module in the old one's place, so the window must be opened again
    // on the new port. The faults are in force before the module starts.
    void StartModule(const std::vector<std::string>& faults = {}) {
        modulesim::UdpModuleConfig config;
        config.module.flashDelayMs = kModuleFlashDelayMs;
        config.module.faults = ParseFaults(faults);
        m_module = std::make_unique<modulesim::UdpModule>(config);
        std::string error;
        ASSERT_TRUE(m_module->Start(error)) << error;
    }

    // The window on the module, its path field on the firmware file and its address field
    // on `address`, the steps shown as set-up left them.
    void OpenOnTheModule(unsigned stepTimeoutMs, const std::string& address = "127.0.0.1") {
        // The flashing step keeps the long time-out whatever `stepTimeoutMs` is, so a row can
        // shorten the other steps without touching it.
        Open(LoopbackNetwork(m_module->GetPort(), stepTimeoutMs, kAnsweredStepTimeoutMs));
        view.filePath = m_dir.WriteFile("app.S19", RunFirmwareText());
        view.moduleAddress = address;
        // Drops the set-up's own requests, so that the lists compared later begin with the run's.
        view.calls.clear();
    }

    // The click just starts the run; its requests are answered while this thread serves, so
    // nothing would move without the second line. False means the time-out passed first.
    bool RunToTheEnd() {
        logic->OnBnClickedUpload();
        return ServeUntilTheRunEnds();
    }

    // What the window shows once a run has ended, whatever its outcome.
    void ExpectTheWindowGivenBack() {
        // Expects exactly one box, and takes the first log flag for this run's, so the view must
        // hold the records of one run: a test that runs several clears boxes, stamps and flags in
        // between.
        EXPECT_TRUE(view.AllInputsEnabled());
        EXPECT_TRUE(logic->MayEnd(WindowEnding::CloseCommand));
        EXPECT_EQ(view.bar, ProgressBarView()) << "empty at 0..100";
        ASSERT_FALSE(view.calls.empty());
        EXPECT_EQ(view.calls.back(), "bar 0/100") << "the unlock is the run's last request";
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_TRUE(view.boxes[0].windowLocked) << "the window stays locked while the box is open";
        // The log as it was while the box was open is compared with the log at the end, so a line
        // added after the box closed would fail.
        EXPECT_EQ(view.boxes[0].logWhileOpen, view.LogLines())
            << "every line, the hint too, is there while the box is open";
        for (const std::string& stamp : view.logStamps)
            EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d : )")))
                << stamp;
        ASSERT_FALSE(view.logFirstFlags.empty());
        EXPECT_TRUE(view.logFirstFlags[0]) << "the window's first run starts the log";
    }

    TempDir m_dir;
    std::unique_ptr<modulesim::UdpModule> m_module;
};

TEST_F(WindowLogicRunTest, ANetworkRunLoadsTheFileAndShowsEveryStep) {
    StartModule();
    OpenOnTheModule(kAnsweredStepTimeoutMs);

    ASSERT_TRUE(RunToTheEnd());

    // Compares what the module flashed with the image made from the table, not with anything the
    // loader read from the file.
    EXPECT_EQ(m_module->GetFlashedImage(), RunFirmwareImage());
    // Ten entries: the lock sets five steps to pending, then each is done once. The done ones come
    // in the order of the run, with the local check before the erase.
    Lines steps = kPendingInLockOrder;
    for (const char* done :
         {"Link test done", "Local check done", "Erased done", "Received done", "Flashed done"})
        steps.emplace_back(done);
    EXPECT_EQ(view.CallsOf("step "), steps);
    EXPECT_EQ(view.CallsOf("status "),
              (Lines{"Test Link...", "Check firmware file...", "Flash buffer erase...",
                     "Send firmware...", "Flash firmware and restart...", "Firmware loaded..."}));
    EXPECT_EQ(view.CallsOf("box "), Lines{"information \"Success\" \"Firmware loading succeed\""});
    EXPECT_EQ(view.LogLines(),
              (Lines{"Start loading firmware", "Link test -> OK", "Local firmware check -> OK",
                     "Erase -> OK", "Firmware sending -> OK", "Firmware flashing -> OK",
                     "Firmware loading succeed"}));
    ExpectTheWindowGivenBack();

    // The records were counted against the whole list, with the percentage on the bar, and
    // the counting's text went with the sending step.
    std::string counted = "/";
    // Makes `/5 "`: the range's end followed by the quote that opens the bar's text. The position
    // before it is left open, because positions can be passed over when they come fast.
    counted += std::to_string(kRunFirmwareRecords) + " \"";
    EXPECT_TRUE(std::ranges::any_of(view.CallsOf("bar "), [&](const std::string& bar) {
        return bar.find(counted) != std::string::npos;
    })) << testing::PrintToString(view.CallsOf("bar "));
    const std::size_t sendingEnded = IndexOf(view.calls, "step Received done");
    // IndexOf gives calls.size() for a missing call; the loop below would then check nothing and
    // pass.
    ASSERT_LT(sendingEnded, view.calls.size());
    for (std::size_t at = sendingEnded; at < view.calls.size(); ++at)
        if (view.calls[at].starts_with("bar ")) {
            // The bar's text is written in quotes, so no quote means no text.
            EXPECT_EQ(view.calls[at].find('"'), std::string::npos) << view.calls[at];
        }
}

// One row has the module refuse a step, one lets the time-out pass, and one fails before any
// traffic. The last two end with a hint in the log after "Firmware loading fails"; the refused
// erase has none.
TEST_F(WindowLogicRunTest, AFailedRunLeavesItsStepFailedItsHintInTheLogAndTheWindowUnlocked) {
    const struct {
        const char* name;
        std::vector<std::string> faults;
        std::string address;
        // The silent module gets 300 ms, so its row ends soon, and the same number must appear in
        // the hint.
        unsigned stepTimeoutMs;
        UploadStep failed;
        std::string status;
        std::string box; // caption, then text
        Lines lastLines; // the run's last log lines; PORT stands for the module's port
    } rows[] = {
        {"the module refuses the erase",
         {"erase:nak:E"},
         "127.0.0.1",
         kAnsweredStepTimeoutMs,
         STEP_ERASE,
         "Flash buffer erase error...",
         "error \"Flash buffer erase error\" \"Can not erase flash buffer\"",
         {"Local firmware check -> OK", "Flash buffer erase -> Can not erase flash buffer",
          "Firmware loading fails"}},
        {"a silent module",
         {"test:silence"},
         "127.0.0.1",
         300,
         STEP_LINK,
         "Network error...",
         "error \"Link test error\" \"Can not join 127.0.0.1\"",
         {"Start loading firmware", "Link test -> Can not join 127.0.0.1", "Firmware loading fails",
          "no reply from 127.0.0.1 on UDP port PORT within 300 ms: check the address, the "
          "cable, and that the module is on"}},
        {"an empty address field",
         {},
         "0.0.0.0",
         kAnsweredStepTimeoutMs,
         STEP_LINK,
         "Network error...",
         "error \"Link test error\" \"Socket error\"",
         {"Start loading firmware", "Link test -> Socket error", "Firmware loading fails",
          "0.0.0.0 is not the address of a module: enter the module's own IP address"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StartModule(row.faults);
        OpenOnTheModule(row.stepTimeoutMs, row.address);
        // These lists gather over all windows of the view, while calls is cleared by
        // OpenOnTheModule.
        view.boxes.clear();
        view.logStamps.clear();
        view.logFirstFlags.clear();

        ASSERT_TRUE(RunToTheEnd());

        // Relies on the values of UploadStep rising in the order of the run. With the erase
        // failed, link and check are done, and send and flash are still pending.
        for (const UploadStep step : {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH}) {
            // Left to right: the steps before the failed one passed, those after it wait.
            const StepState expected = step == row.failed  ? STEP_FAILED
                                       : step < row.failed ? STEP_DONE
                                                           : STEP_PENDING;
            EXPECT_EQ(view.steps[step], expected) << StepLabel(step);
            EXPECT_EQ(logic->ShownStepState(step), expected) << StepLabel(step);
        }
        EXPECT_EQ(view.status, row.status);
        EXPECT_EQ(view.CallsOf("box "), Lines{row.box});
        Lines expected = row.lastLines;
        // The port is known once the module has started, so it is put into the expected lines
        // here.
        for (std::string& line : expected)
            if (const std::size_t at = line.find("PORT"); at != std::string::npos)
                line.replace(at, 4, std::to_string(m_module->GetPort()));
        const Lines log = view.LogLines();
        // With a shorter log, the subtraction below would go back past its beginning.
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
                  expected);
        ExpectTheWindowGivenBack();
    }
}

TEST_F(WindowLogicRunTest, TheNextRunSetsEveryStepBackAndStartsAfterOneEmptyLogLine) {
    // The first run stops at the erase and so leaves steps done, failed and pending, which gives
    // the second run something to set back.
    StartModule({"erase:nak:E"});
    OpenOnTheModule(kAnsweredStepTimeoutMs);
    ASSERT_TRUE(RunToTheEnd());
    const Lines firstRun = view.LogLines();
    // The same module goes on with its faults taken away. Its port stays, so the window does not
    // have to be opened again, and both runs belong to one window.
    ASSERT_TRUE(m_module->SetFaults({}));
    // Just the calls are cleared, so LogLines gives the second run alone, while the boxes and the
    // log flags go on counting over both runs.
    view.calls.clear();

    ASSERT_TRUE(RunToTheEnd());

    const Lines steps = view.CallsOf("step ");
    ASSERT_GE(steps.size(), 5u);
    // The first five step requests are the lock's, made before any step of the new run is
    // reported.
    EXPECT_EQ(Lines(steps.begin(), steps.begin() + 5), kPendingInLockOrder);
    EXPECT_EQ(view.steps[STEP_FLASH], STEP_DONE);
    EXPECT_EQ(m_module->GetFlashedImage(), RunFirmwareImage());
    const Lines secondRun = view.LogLines();
    ASSERT_FALSE(secondRun.empty());
    EXPECT_EQ(secondRun.front(), "") << "one empty line between the runs";
    EXPECT_EQ(secondRun[1], "Start loading firmware");
    EXPECT_EQ(secondRun.back(), "Firmware loading succeed");
    // Of all the lines in both runs one is marked as the first, the one that starts the window's
    // log.
    EXPECT_EQ(std::count(view.logFirstFlags.begin(), view.logFirstFlags.end(), true), 1);
    // One box for the failed run and one for the good one.
    EXPECT_EQ(view.boxes.size(), 2u);
}

} // namespace
} // namespace quelvar::test

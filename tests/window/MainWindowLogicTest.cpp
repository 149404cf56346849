// What the main window decides, seen through a view that writes down what it is asked.

#include "TempDir.h"
#include "WindowFixture.h"
#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

namespace quelvar::test {
namespace {

using Calls = std::vector<std::string>;

// The order in which a lock sets the steps back. The erase stands before the local check here,
// although a run checks the file before it erases. The "step " prefix is left off because CallsOf
// drops the prefix it is asked for.
const Calls kPendingInLockOrder = {"Link test pending", "Erased pending", "Local check pending",
                                   "Received pending", "Flashed pending"};

// The callers compare whole lists, so the order of the names is part of what is tested:
// EveryControl("off") must begin with "Browse off" and end with "ComPorts off".
Calls EveryControl(const std::string& how) {
    Calls calls;
    for (const char* name :
         {"Browse", "Upload", "About", "Quit", "FilePath", "IpAddress", "Mode", "ComPorts"})
        calls.push_back(std::string(name) + " " + how);
    return calls;
}

using MainWindowLogicTest = WindowFixture;

// The list is compared whole, so a request added to the set-up, left out or moved fails here. The
// focus goes last, after the steps and the bar are shown.
TEST_F(MainWindowLogicTest, SetUpShowsTheIdleWindowWithTheFocusOnThePath) {
    // The socket layer works here: its failure is not shown.
    EXPECT_EQ(view.calls,
              (Calls{"select mode 0", "select COM 0", "address input IP field \"IP address :\"",
                     "tool tip", "button faces", "step Link test pending", "step Erased pending",
                     "step Local check pending", "step Received pending", "step Flashed pending",
                     "bar 0/100", "focus FilePath"}));
    EXPECT_EQ(view.bar, ProgressBarView()) << "empty at 0..100, not busy, no text";
    EXPECT_TRUE(view.comPortToolTip.starts_with("COM1")) << view.comPortToolTip;
    // Asks the logic's own record of the steps, which must agree with what the view was told to
    // show.
    for (const UploadStep step : {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH})
        EXPECT_EQ(logic->ShownStepState(step), STEP_PENDING) << StepLabel(step);
    EXPECT_TRUE(logic->CloseEnabled());
    EXPECT_FALSE(logic->IsRunActive());
}

// Mode 1 comes twice, with mode 0 in between, so an input shown just the first time its mode is
// chosen would fail in the last row.
TEST_F(MainWindowLogicTest, TheModeShowsItsAddressInputEachTime) {
    const struct {
        int mode;
        std::string shown;
    } changes[] = {
        {1, "address input COM list \"Serial COM port :\""},
        {0, "address input IP field \"IP address :\""},
        {1, "address input COM list \"Serial COM port :\""},
    };
    for (const auto& change : changes) {
        view.calls.clear();
        // The handler takes no argument and finds the mode through the view, so the choice must be
        // in place before the call.
        view.modeIndex = change.mode; // the user's choice in the list
        logic->OnCbnSelchangeMode();
        // A list of one: the change asks for the address input and nothing else.
        EXPECT_EQ(view.calls, Calls{change.shown}) << "mode " << change.mode;
        EXPECT_EQ(view.comPortListShown, change.mode == kSerialMode);
    }
}

TEST_F(MainWindowLogicTest, ADropTakesTheFirstPathUnlessThePathIsTakenFromTheUser) {
    // 1 + 5000 + 8 = 5009 characters, far more than a path buffer of the usual fixed size holds,
    // so a cut would show.
    const std::string longPath = "/" + std::string(5000, 'd') + "/app.S19";
    enum class State { Idle, PathFieldDisabled, RunActive };
    const struct {
        const char* name;
        State state;
        std::vector<std::string> dropped;
        std::string path; // the path field afterwards
    } rows[] = {
        {"three files", State::Idle, {"/fw/a.S19", "/fw/b.S19", "/fw/c.S19"}, "/fw/a.S19"},
        {"a folder, not checked", State::Idle, {"/fw"}, "/fw"},
        {"a long path, whole", State::Idle, {longPath}, longPath},
        {"nothing", State::Idle, {}, "typed.S19"},
        {"the field disabled", State::PathFieldDisabled, {"/fw/a.S19"}, "typed.S19"},
        // Between the click on Upload and the window's lock the field is still enabled.
        {"a run started", State::RunActive, {"/fw/a.S19"}, "typed.S19"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Open replaces the logic but keeps the view, so what an earlier row left in the view has
        // to be set back by hand in the lines below.
        Open();
        view.filePath = "typed.S19";
        // A control without an entry counts as enabled: the idle rows rely on that to have their
        // drop taken.
        view.enabled.clear();
        if (row.state == State::PathFieldDisabled)
            view.enabled[WindowControl::FilePath] = false;
        if (row.state == State::RunActive)
            StartRunHeldAtItsFirstRequest();
        // TakesDrop goes by the window's state, not by what is dropped: the row that drops nothing
        // expects true as well, and leaves it to OnDropFiles to keep the typed path.
        EXPECT_EQ(logic->TakesDrop(), row.state == State::Idle);

        // Called even where TakesDrop said no, so the handler itself must refuse the drop.
        logic->OnDropFiles(row.dropped);

        EXPECT_EQ(view.filePath, row.path);
        // The held run is served to its end here, so the next row's Open finds no run to wait for.
        if (row.state == State::RunActive) {
            ASSERT_TRUE(ServeUntilTheRunEnds());
        }
    }
}

// An active run and a locked window each hold the window open by themselves, which is why both
// have a row. Escape is refused in all four rows, also when nothing is going on.
TEST_F(MainWindowLogicTest, TheWindowEndsByQuitOrCloseWhenIdleAndNeverByEscape) {
    enum class State { Idle, RunStarted, Locked, AfterARun };
    const struct {
        const char* name;
        State state;
        bool quit, close, escape;
    } rows[] = {
        {"idle", State::Idle, true, true, false},
        {"run started, not yet locked", State::RunStarted, false, false, false},
        {"locked", State::Locked, false, false, false},
        {"after a run", State::AfterARun, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        // Both rows begin with the same held run. AfterARun is then served to its end before the
        // questions, while RunStarted is asked with the run still waiting for its first request.
        if (row.state == State::RunStarted || row.state == State::AfterARun)
            StartRunHeldAtItsFirstRequest();
        // Locked by hand, with no run behind it, so a refusal here can come from the lock alone.
        if (row.state == State::Locked)
            logic->LockWindow();
        if (row.state == State::AfterARun) {
            ASSERT_TRUE(ServeUntilTheRunEnds());
        }

        EXPECT_EQ(logic->MayEnd(WindowEnding::QuitButton), row.quit);
        EXPECT_EQ(logic->MayEnd(WindowEnding::CloseCommand), row.close);
        EXPECT_EQ(logic->MayEnd(WindowEnding::Escape), row.escape);

        if (row.state == State::RunStarted) {

            ASSERT_TRUE(ServeUntilTheRunEnds());
        }
    }
}

// The two list comparisons settle the order inside a group of requests, the index comparisons the
// order between the groups: steps, then controls, then the close command.
TEST_F(MainWindowLogicTest, LockingSetsTheStepsBackThenTakesTheControlsThenTheCloseCommand) {
    // A failed step and a bar at 5 of 10 give the lock something to set back; on a fresh window
    // the checks on steps and bar would pass without it.
    logic->SetStepIcon(STEP_ERASE, STEP_FAILED); // what the last run left
    logic->SetProgressRange(10);
    logic->SetProgressPos(5);
    view.calls.clear();

    logic->LockWindow();

    EXPECT_EQ(view.CallsOf("step "), kPendingInLockOrder);
    EXPECT_EQ(view.CallsOf("enable "), EveryControl("off"));
    const std::size_t lastStep = IndexOf(view.calls, "step Flashed pending");
    // EveryControl has fixed Browse as the first and ComPorts as the last, so these two places
    // bound the whole block of controls.
    const std::size_t firstControl = IndexOf(view.calls, "enable Browse off");
    const std::size_t lastControl = IndexOf(view.calls, "enable ComPorts off");
    const std::size_t close = IndexOf(view.calls, "close command off");
    EXPECT_LT(lastStep, firstControl);
    EXPECT_LT(lastControl, close);
    // This also proves that the request was made at all: for a missing call IndexOf gives
    // calls.size(), which is one more.
    EXPECT_EQ(close, view.calls.size() - 1) << "the close command goes last";
    EXPECT_TRUE(view.AllInputsLocked());
    EXPECT_FALSE(logic->CloseEnabled());
    EXPECT_EQ(view.bar->text, "") << "no counting text on a locked window before it counts";
}

// Starts from what a failed run leaves: one step done, one failed, an error in the status line and
// a busy bar. The unlock may change the bar and the controls but has to leave the steps and the
// status line for the user to read.
TEST_F(MainWindowLogicTest, UnlockingGivesBackTheControlsThenTheCloseCommandAndEmptiesTheBar) {
    logic->LockWindow();
    logic->SetStepIcon(STEP_LINK, STEP_DONE);
    logic->SetStepIcon(STEP_CHECK, STEP_FAILED);
    logic->SetStatusText("Firmware file checking error...");
    // Puts the bar in its busy style, so that "bar 0/100" at the end shows the style was ended
    // too.
    logic->StartBusyProgress();
    view.calls.clear();

    logic->UnlockWindow();

    EXPECT_EQ(view.CallsOf("enable "), EveryControl("on"));
    EXPECT_LT(IndexOf(view.calls, "enable ComPorts on"), IndexOf(view.calls, "close command on"));
    EXPECT_EQ(view.calls.back(), "bar 0/100") << "out of the busy style, empty";
    EXPECT_TRUE(view.CallsOf("step ").empty()) << "the steps keep what the run showed";
    EXPECT_TRUE(view.CallsOf("status ").empty()) << "the status line keeps the run's text";
    EXPECT_TRUE(view.AllInputsEnabled());
    EXPECT_EQ(logic->ShownStepState(STEP_CHECK), STEP_FAILED);
    EXPECT_TRUE(logic->MayEnd(WindowEnding::CloseCommand));
}

// The counting's text goes when the sending step is done or has failed. Setting that step to
// pending, or ending another step, leaves the text alone. Range and position stay in all the rows.
TEST_F(MainWindowLogicTest, TheSendingStepsEndTakesTheCountingTextAndKeepsTheBar) {
    const struct {
        UploadStep step;
        StepState state;
        bool countingEnds;
    } rows[] = {
        {STEP_SEND, STEP_DONE, true},     {STEP_SEND, STEP_FAILED, true},
        {STEP_SEND, STEP_PENDING, false}, {STEP_ERASE, STEP_DONE, false},
        {STEP_FLASH, STEP_FAILED, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(StepLabel(row.step)) + " " + StepStateName(row.state));
        Open();
        logic->SetProgressRange(8);
        logic->SetProgressPos(2);
        // 2 of 8 is 25%. Without a text to begin with, finding it gone below would prove nothing.
        ASSERT_EQ(view.bar->text, "25%");

        logic->SetStepIcon(row.step, row.state);

        EXPECT_EQ(view.steps[row.step], row.state);
        EXPECT_EQ(view.bar->text.empty(), row.countingEnds) << view.bar->text;
        EXPECT_EQ(view.bar->position, 2u);
        EXPECT_EQ(view.bar->maximum, 8u);
        // A position after the end shows without the text.
        logic->SetProgressPos(6);
        // 6 of 8 is 75%, shown just where the counting still goes on.
        EXPECT_EQ(view.bar->text, row.countingEnds ? "" : "75%");
    }
}

TEST_F(MainWindowLogicTest, BrowseOffersWhereThePathLeadsAndTakesOnlyAConfirmedChoice) {
    TempDir dir;
    const std::string file = dir.WriteFile("app.S19", "S0030000FC\r\n");
    // The name has characters of two bytes each in UTF-8, so the path must come back byte for
    // byte. No such file is written: a confirmed choice goes into the field without the file
    // having to exist.
    const std::string chosenName = Utf8FromPath(dir.Path()) + "/\xD0\xBF\xD1\x80\xD0\xBE.S19";
    const struct {
        const char* name;
        std::optional<std::string> answer;
        std::string path; // the field afterwards
    } rows[] = {
        {"cancelled", std::nullopt, file},
        {"confirmed", chosenName, chosenName},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        view.filePath = file;
        view.choicesOffered.clear();
        // No value stands for a cancelled dialog, after which the field must still hold the old
        // path.
        view.chosenFile = row.answer;

        logic->OnBnClickedBrowse();

        // Asserted, not expected, because the next lines read the first element.
        ASSERT_EQ(view.choicesOffered.size(), 1u);
        // The folder is compared with what FirmwareFileChoice gives for the same path, while the
        // file name is spelled out.
        const FileChoice expected = FirmwareFileChoice(file);
        EXPECT_EQ(view.choicesOffered[0].folder, expected.folder);
        EXPECT_EQ(view.choicesOffered[0].fileName, "app.S19");
        EXPECT_EQ(view.filePath, row.path);
    }
}

TEST_F(MainWindowLogicTest, UploadIsTakenFromTheUserAtTheClick) {
    view.calls.clear();
    StartRunHeldAtItsFirstRequest();
    // The click itself takes the button away, on the window's thread, with nothing served yet. The
    // other controls follow when the run's lock request is served, so the list has this one entry.
    EXPECT_EQ(view.calls, Calls{"enable Upload off"}) << "before the run's first request";
    ASSERT_TRUE(ServeUntilTheRunEnds());
    // The unlock at the run's end gives Upload back together with the rest.
    EXPECT_TRUE(view.AllInputsEnabled());
}

// Whatever the view lets through, a click while a run is active starts nothing: the
// window's thread must not wait for the run, which waits for the window's thread.
TEST_F(MainWindowLogicTest, ASecondClickDuringARunStartsNoSecondRun) {
    StartRunHeldAtItsFirstRequest();
    // Calls the handler directly, past the button that the first click disabled, so the refusal
    // must come from the logic.
    logic->OnBnClickedUpload();
    EXPECT_TRUE(logic->IsRunActive());
    ASSERT_TRUE(ServeUntilTheRunEnds());
    EXPECT_EQ(view.boxes.size(), 1u) << "one run, one final message";
    EXPECT_EQ(view.CallsOf("log Start loading firmware").size(), 1u);
}

// No Serve is called in this test. The run waits for this thread to answer its first request while
// this thread waits for the run to end, so EndRuns and the destructor must answer the run's
// requests themselves, or neither would ever go on.
TEST_F(MainWindowLogicTest, AWindowEndingDuringARunWaitsForItAndShowsNoMoreMessages) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "EndRuns");
        Open();
        // The view outlives the window, so boxes and calls of the earlier pass are cleared before
        // they are counted.
        view.boxes.clear();
        view.calls.clear();
        StartRunHeldAtItsFirstRequest();

        if (destroyed)
            logic.reset();
        else
            logic->EndRuns();

        EXPECT_TRUE(view.boxes.empty()) << "the run's final message is not shown";
        // The fixture's empty address makes the run fail, and its last log line still reaches the
        // view; the message box alone is held back.
        EXPECT_EQ(view.CallsOf("log Firmware loading fails").size(), 1u) << "the run did end";
        EXPECT_EQ(view.calls.back(), "bar 0/100") << "unlocked, last of all";
        EXPECT_EQ(ui.QueuedCount(), 0u);
        // After the reset there is no logic left to ask.
        if (!destroyed) {
            EXPECT_FALSE(logic->IsRunActive());
        }
    }
}

} // namespace
} // namespace quelvar::test

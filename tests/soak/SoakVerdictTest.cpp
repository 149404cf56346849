// The soak forgives a few runs that a busy, shared machine disturbs; it must forgive
// nothing else.

#include "SoakPlan.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quelvar {
namespace {

using test::ShownMessage;
using test::SoakRun;
using test::SoakVerdict;

// Puts `holder` between the marker phrase that JudgeEnd's hint check searches for and some closing
// advice. The phrase must match the one in SoakPlan.cpp letter for letter, or the row for another
// process would come out as Wrong.
std::string HeldBy(const std::string& holder) {
    std::string hint = "COM1 (/dev/pts/4) cannot be opened: Device or resource busy; another "
                       "program holds the port: ";
    hint.append(holder);
    hint.append(": close it and try again");
    return hint;
}

// Each row hands JudgeEnd one message and one hint and compares the verdict; no upload runs, and
// no port or file is opened. Beside each forgiven case stands a near miss that differs in one
// fact, such as the pid in the hint or the step at which the plan stops.
TEST(SoakVerdictTest, OnlyTheDisturbancesOfABusyMachineAreForgiven) {
    // Only name and link are set, so the expected message is SoakRun's default, the same as
    // `success` below.
    const SoakRun networkSuccess{.name = "network success", .link = UploadLink::Network};
    const SoakRun serialSuccess{.name = "serial success", .link = UploadLink::Serial};
    // Its planned message equals `portBusy`, which shows that a match with the plan wins over the
    // port disturbance.
    SoakRun serialHeld = serialSuccess;
    serialHeld.hold = test::SoakHold::SerialDevice;
    serialHeld.kind = MessageKind::Error;
    serialHeld.caption = "Bootloader hook wait error";
    serialHeld.text = "Can not open port COM1...";
    serialHeld.failedStep = STEP_LINK;
    SoakRun eraseRefused = serialSuccess;
    eraseRefused.kind = MessageKind::Error;
    eraseRefused.caption = "Flash buffer erase error";
    eraseRefused.text = "Can not erase flash buffer";
    eraseRefused.failedStep = STEP_ERASE;
    // Keeps "{path}" in its text, for JudgeEnd to fill in.
    SoakRun missingFile = serialSuccess;
    missingFile.kind = MessageKind::Error;
    missingFile.caption = "Can not open a file";
    missingFile.text = "The file \"{path}\" can not be open";
    missingFile.failedStep = STEP_CHECK;

    const ShownMessage success{MessageKind::Information, "Success", "Firmware loading succeed"};
    const ShownMessage noReport{MessageKind::Error, "Firmware flashing error",
                                "No response from module during firmware flashing"};
    const ShownMessage portBusy{MessageKind::Error, "Bootloader hook wait error",
                                "Can not open port COM1..."};
    // Only the number is compared, so no process with this pid has to exist; it just has to differ
    // from the test's own.
    const std::string other = HeldBy("upload_tests (pid " + std::to_string(::getpid() + 1) + ")");
    const std::string self = HeldBy("cli_soak_tests (pid " + std::to_string(::getpid()) + ")");

    // `run` is a reference, so the runs above must outlive the table; messages and hints are held
    // by value.
    const struct {
        const char* name;
        const SoakRun& run;
        ShownMessage shown;
        std::string hint;
        SoakVerdict verdict;
    } cases[] = {
        {"the plan's success", serialSuccess, success, "", SoakVerdict::AsPlanned},
        {"the plan's failure",
         eraseRefused,
         {MessageKind::Error, eraseRefused.caption, eraseRefused.text},
         "",
         SoakVerdict::AsPlanned},
        {"the path in the text",
         missingFile,
         {MessageKind::Error, "Can not open a file", "The file \"/tmp/x.S19\" can not be open"},
         "",
         SoakVerdict::AsPlanned},
        {"another path in the text",
         missingFile,
         {MessageKind::Error, "Can not open a file", "The file \"/tmp/y.S19\" can not be open"},
         "",
         SoakVerdict::Wrong},
        {"the right text as information",
         eraseRefused,
         {MessageKind::Information, eraseRefused.caption, eraseRefused.text},
         "",
         SoakVerdict::Wrong},
        {"success where a failure is planned", eraseRefused, success, "", SoakVerdict::Wrong},
        {"no report after the records", serialSuccess, noReport, "",
         SoakVerdict::FlashReportMissed},
        {"no report where the run stops before", eraseRefused, noReport, "", SoakVerdict::Wrong},
        {"the serial line taken by another process", serialSuccess, portBusy, other,
         SoakVerdict::PortTakenByAnotherProgram},
        {"the serial line held by this very process", serialSuccess, portBusy, self,
         SoakVerdict::Wrong},
        {"the serial line busy, no holder named", serialSuccess, portBusy,
         "COM1 (/dev/pts/4) cannot be opened: Device or resource busy", SoakVerdict::Wrong},
        {"the serial line busy where the plan holds it", serialHeld, portBusy, other,
         SoakVerdict::AsPlanned},
        {"a network link in use",
         networkSuccess,
         {MessageKind::Error, "Link test error", "Can not open port COM1..."},
         other,
         SoakVerdict::Wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With this fixed path, the row that shows /tmp/x.S19 matches its plan and the one that
        // shows /tmp/y.S19 does not. EXPECT_EQ lets the remaining rows run after a mismatch, and
        // the trace names the row.
        EXPECT_EQ(test::JudgeEnd(c.run, "/tmp/x.S19", c.shown, c.hint), c.verdict);
    }
}

} // namespace
} // namespace quelvar

// The station's parts that need no module: the modules a command line names, the summary,
// the log's lines, and the shared output of runs side by side.

#include "TempDir.h"
#include "cli/CommandLine.h"
#include "cli/OneLine.h"
#include "cli/SharedOutput.h"
#include "cli/StationLog.h"
#include "cli/StationSummary.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::cli {
namespace {

// A module as the test writes it: "serial NAME COM<n> DEVICE" or "network ADDRESS".
std::string Shown(const StationTarget& target) {
    // A network module shows neither its COM number nor its device, so the cases pin those two
    // fields for serial modules alone.
    if (target.link == UploadLink::Network)
        return "network " + target.name + " " + target.address;
    // The device comes last, so a module without one leaves a trailing space: --com 3 gives
    // "serial COM3 COM3 " and the expected texts must keep that space.
    return "serial " + target.name + " COM" + std::to_string(target.comNumber) + " " +
           target.device;
}

TEST(StationCommandLineTest, EachLinkOptionNamesAModuleInCommandLineOrder) {
    struct Case {
        std::vector<std::string> args;
        CliCommand command;
        std::vector<std::string> modules;
    };
    const std::vector<Case> cases = {
        // One module: the upload of old, whose output scripts read.
        {{"--com", "3"}, CliCommand::Upload, {"serial COM3 COM3 "}},
        {{"--ip", "10.0.000.7"}, CliCommand::Upload, {"network 10.0.0.7 10.0.0.7"}},
        {{"--device", "/dev/ttyUSB0"},
         CliCommand::Upload,
         {"serial /dev/ttyUSB0 COM1 /dev/ttyUSB0"}},
        // A device and a COM number alone are one module: the device stands in for COM4.
        {{"--com", "4", "--device", "/dev/ttyUSB0"},
         CliCommand::Upload,
         {"serial /dev/ttyUSB0 COM4 /dev/ttyUSB0"}},
        // One module with a log or repeated is a station of one.
        {{"--com", "3", "--log", "line.log"}, CliCommand::Station, {"serial COM3 COM3 "}},
        {{"--ip", "10.0.0.7", "--repeat"}, CliCommand::Station, {"network 10.0.0.7 10.0.0.7"}},
        // Several: each option a module, in the order given.
        {{"--ip", "10.0.0.8", "--com", "2", "--device", "/dev/ttyUSB1", "--com", "1", "--ip",
          "10.0.0.7"},
         CliCommand::Station,
         {"network 10.0.0.8 10.0.0.8", "serial COM2 COM2 ", "serial /dev/ttyUSB1 COM1 /dev/ttyUSB1",
          "serial COM1 COM1 ", "network 10.0.0.7 10.0.0.7"}},
        {{"--device", "/dev/ttyUSB0", "--device", "/dev/ttyUSB1"},
         CliCommand::Station,
         {"serial /dev/ttyUSB0 COM1 /dev/ttyUSB0", "serial /dev/ttyUSB1 COM1 /dev/ttyUSB1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"quelvar-cli", "upload"};
        arguments.insert(arguments.end(), c.args.begin(), c.args.end());
        arguments.push_back("app.S19");
        CommandLine line;
        // An empty optional means the line was accepted. A refusal has to end the test here,
        // because the checks below call front() on the target list, which is undefined on an empty
        // one.
        ASSERT_EQ(ParseCommandLine(arguments, line), std::nullopt)
            << testing::PrintToString(c.args);
        EXPECT_EQ(line.command, c.command) << testing::PrintToString(c.args);
        std::vector<std::string> modules;
        for (const StationTarget& target : line.station.targets)
            modules.push_back(Shown(target));
        EXPECT_EQ(modules, c.modules) << testing::PrintToString(c.args);
        EXPECT_EQ(line.station.run.path, "app.S19");
        // The single upload runs the first module.
        EXPECT_EQ(line.upload.link, line.station.targets.front().link);
        EXPECT_EQ(line.upload.comNumber, line.station.targets.front().comNumber);
        EXPECT_EQ(line.upload.device, line.station.targets.front().device);
    }
}

// Builds the result of one run. An empty caption leaves the message unset, and `succeeded` false
// with no failed step describes neither a success nor a failure, which the caller completes by
// setting the cancelled step.
TargetResult Ended(bool succeeded, std::optional<UploadStep> failed, const std::string& caption,
                   const std::string& text, std::chrono::seconds took,
                   const std::string& hint = {}) {
    TargetResult result;
    // `outcome` has to hold a value before its members are written through the arrow.
    result.outcome = UploadOutcome{};
    result.outcome->succeeded = succeeded;
    result.outcome->failedStep = failed;
    if (!caption.empty())
        result.message = ShownMessage{text, caption, MessageKind::Error};
    result.took = took;
    result.hint = hint;
    return result;
}

TEST(StationSummaryTest, ATableOfTheModulesAfterTheBatchsCounts) {
    const std::vector<StationTarget> targets = {{"COM1", UploadLink::Serial, {}, 1, {}},
                                                {"192.168.1.50", UploadLink::Network, {}, 0, {}},
                                                {"/dev/ttyUSB0", UploadLink::Serial, {}, 1, {}},
                                                {"COM4", UploadLink::Serial, {}, 4, {}}};
    TargetResult cancelled = Ended(false, std::nullopt, "", "", std::chrono::seconds(3));
    // This step is what sets a cancelled run apart from the two failures, whose `failedStep` is
    // set instead.
    cancelled.outcome->cancelledStep = STEP_SEND;
    const std::vector<TargetResult> results = {
        Ended(true, std::nullopt, "Success", "Firmware loading succeed", std::chrono::seconds(75)),
        Ended(false, STEP_ERASE, "Flash buffer erase error", "Can not erase\r\nflash buffer",
              std::chrono::seconds(4), "reset the module"),
        Ended(false, STEP_LINK, "Bootloader hook wait error", "Can not open port COM1...",
              std::chrono::seconds(0), "no device"),
        cancelled};
    EXPECT_EQ(SummaryTable(3, targets, results),
              "Batch 3: 1 of 4 modules loaded, 2 failed, 1 cancelled\n"
              "MODULE        TIME  OUTCOME\n"
              "COM1          1:15  OK\n"
              "192.168.1.50  0:04  FAILED at Erased: Flash buffer erase error: Can not erase flash "
              "buffer\n"
              "                    hint: reset the module\n"
              "/dev/ttyUSB0  0:00  FAILED at Link test: Bootloader hook wait error: Can not open "
              "port COM1...\n"
              "                    hint: no device\n"
              "COM4          0:03  CANCELLED at Received: module not told to flash\n");
    // The counts come from the same results as the table, while the code is handed in and passed
    // on as it is.
    EXPECT_EQ(BatchEvent(3, CountBatch(results), 130),
              R"({"event":"batch","batch":3,"modules":4,"loaded":1,"failed":2,"cancelled":1,)"
              R"("code":130})");
}

TEST(StationLogTest, OneTabSeparatedLinePerRunThatControlCharactersCannotBreak) {
    EXPECT_EQ(
        StationLogLine("2026-12-18 10:13:31", {"COM1", "fw/app.S19", std::string(64, 'a'), "OK"}),
        "2026-12-18 10:13:31\tCOM1\tfw/app.S19\tsha256:" + std::string(64, 'a') + "\tOK");
    // A tab separates the fields and a line feed ends the line, so either one inside a path would
    // shift or split the entry. Each becomes a space, CR LF becomes a single one, and an empty
    // hash reads "unknown".
    EXPECT_EQ(StationLogLine("T", {"COM2", "odd\tname\nhere.S19", "", "FAILED at Erased: a\r\nb"}),
              "T\tCOM2\todd name here.S19\tsha256:unknown\tFAILED at Erased: a b");
    // A run of control characters shrinks to one space: CR, LF and tab before the x give one, DEL
    // after it another. Spaces at the ends are kept, not trimmed.
    EXPECT_EQ(OneLine("\r\n\tx\x7f"), " x ");
}

TEST(StationLogTest, AppendsToWhatIsThereAndSaysWhyAFileCannotBeOpened) {
    const test::TempDir dir;
    const std::string path = dir.WriteFile("line.log", "earlier line\n");
    {
        // The block sets the order of the ends: `runs` is destroyed first and joins its threads,
        // then `log` goes, and after that the file is read. `log` must stay declared before
        // `runs`, as the threads hold a reference to it.
        StationLog log;
        std::string reason;
        ASSERT_TRUE(log.Open(path, reason)) << reason;
        std::vector<std::jthread> runs;
        for (int i = 0; i < 4; ++i)
            runs.emplace_back([&log, i] {
                // Each thread has its own reason text, so the log is the one object they share.
                std::string why;
                EXPECT_TRUE(log.Append({"COM" + std::to_string(i + 1), "app.S19", "", "OK"}, why));
            });
    }
    const std::string text = test::ReadWholeFile(path);
    // Searching backwards from position 0 can match at the very start alone, so this proves the
    // earlier line was kept in its place.
    EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
    // One line from before plus one for each of the four threads.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    // The threads finish in no fixed order, so each line is looked for by itself.
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(text.find("\tCOM" + std::to_string(i) + "\tapp.S19\tsha256:unknown\tOK\n"),
                  std::string::npos)
            << text;

    StationLog missing;
    std::string reason;
    // Opening creates no folders on the way, and the reason is the system's own text for a missing
    // path.
    EXPECT_FALSE(missing.Open((dir.Path() / "no-folder" / "line.log").string(), reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(SharedOutputTest, RunsBesideEachOtherWriteWholeMarkedLines) {
    const test::TempDir dir;
    const std::string path = dir.WriteFile("out", "");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        // As with the log, the threads are joined before `out` goes, and the file is closed after
        // both.
        SharedOutput out(file);
        std::vector<std::jthread> runs;
        for (int i = 0; i < 4; ++i)
            runs.emplace_back([&out, i] {
                // Both lines go in one call, and each has to get the prefix.
                for (int n = 0; n < 200; ++n)
                    out.WriteLines(LinePrefix("COM" + std::to_string(i)), "first\nsecond\n");
            });
    }
    std::fclose(file);
    const std::string text = test::ReadWholeFile(path);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // The whole line must match, so a missing prefix, or a line mixed with another thread's,
        // fails here.
        EXPECT_TRUE(std::regex_match(line, std::regex("\\[COM[0-3]\\] (first|second)"))) << line;
        start = end + 1;
    }
    // 4 threads x 200 calls x 2 lines = 1600, so no line is lost or written twice.
    EXPECT_EQ(lines, 4u * 200u * 2u);
}

} // namespace
} // namespace quelvar::cli

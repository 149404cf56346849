// quelvar-cli upload with several modules, run as a separate process against substitute
// modules on pseudo-terminals and loopback UDP: the production-line station.

#include "ChildProcess.h"
#include "FastSettings.h"
#include "FaultList.h"
#include "JsonLine.h"
#include "ObjcopyImage.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "TerminalRun.h"
#include "TextLines.h"
#include "UdpTestClient.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quelvar {
namespace {

using test::Lines;
using test::ProcessResult;

// The text holds 66 records for the 64 asked for, as the progress bar's "0/66 records" in the
// terminal test shows.
const std::string kFileText = test::MakeFirmwareText(64);

// The index of the first line of `lines` that starts with `prefix` and holds `text`; the
// number of lines when there is none.
std::size_t FindLine(const std::vector<std::string>& lines, const std::string& prefix,
                     const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        // rfind with position 0 can match only at the line's start. An empty `text` is found in
        // every line, so such a call checks the prefix alone.
        if (lines[i].rfind(prefix, 0) == 0 && lines[i].find(text) != std::string::npos)
            return i;
    }
    // Callers compare the result with lines.size(), or rely on a missing line sorting after every
    // line that is there.
    return lines.size();
}

// A station's modules, serial and network, each with its faults, and the firmware file.
class Station {
public:
    // The ports are picked before any module is added, because AddNetwork gives m_networkPort to
    // each module and Command passes both ports to the program.
    explicit Station(const std::string& fileText = kFileText) {
        path = m_dir.WriteFile("app.S19", fileText);
        m_networkPort = test::FreeUdpPort();
        m_localPort = test::FreeUdpPort();
    }

    // A serial module; its name in the station is its pseudo-terminal's path, or the
    // symbolic link made to it when it can be swapped.
    std::string AddSerial(const std::vector<std::string>& faults = {},
                          unsigned flashDelayMs = test::kModuleFlashDelayMs,
                          const std::string& linkPath = {}) {
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 20;
        config.linkPath = linkPath;
        config.module.flashDelayMs = flashDelayMs;
        config.module.faults = test::ParseFaults(faults);
        auto module = std::make_unique<modulesim::SerialModule>(config);
        std::string error;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns a string cannot do. A failed start is reported and the test goes on.
        EXPECT_TRUE(module->Start(error)) << error;
        const std::string name = linkPath.empty() ? module->GetSlavePath() : linkPath;
        // The name goes on the command line in the order of the Add calls, serial and network
        // mixed, while Serial(i) counts the serial modules only.
        m_args.insert(m_args.end(), {"--device", name});
        m_serial.push_back(std::move(module));
        // Kept under the same index as the module, so that SwapSerial can build another one with
        // the same link path, delay and faults.
        m_serialConfigs.push_back(config);
        return name;
    }

    // Takes serial module `i` off its line and puts a fresh one there, as a fixture's
    // operator swaps modules between batches. The module must have a link path.
    void SwapSerial(std::size_t i) {
        // The old module is destroyed before the new one is made, since both use the same link
        // path. at() throws for an index that was never added, so the plain indexing below stays
        // in range.
        m_serial.at(i).reset();
        m_serial[i] = std::make_unique<modulesim::SerialModule>(m_serialConfigs.at(i));
        std::string error;
        EXPECT_TRUE(m_serial[i]->Start(error)) << error;
    }

    // A network module at `address` (127.0.0.x), on the port every network module of the
    // station shares.
    std::string AddNetwork(const std::string& address,
                           const std::vector<std::string>& faults = {}) {
        modulesim::UdpModuleConfig config;
        config.address = address;
        config.port = m_networkPort;
        config.module.flashDelayMs = test::kModuleFlashDelayMs;
        config.module.faults = test::ParseFaults(faults);
        auto module = std::make_unique<modulesim::UdpModule>(config);
        std::string error;
        EXPECT_TRUE(module->Start(error)) << error;
        m_args.insert(m_args.end(), {"--ip", address});
        m_network.push_back(std::move(module));
        return address;
    }

    // quelvar-cli upload with every module, the test ports and time-outs, `extra`, the file.
    std::vector<std::string> Command(const std::vector<std::string>& extra = {}) const {
        // One time-out serves all five steps.
        const std::string timeout = std::to_string(test::kAnsweredStepTimeoutMs);
        std::vector<std::string> argv = {QUELVAR_CLI_PATH, "upload"};
        argv.insert(argv.end(), m_args.begin(), m_args.end());
        // The remote port is the one the network modules listen on; the local port is the
        // program's own end. Both are passed even when the station has serial modules only.
        argv.insert(argv.end(), {"--local-port", std::to_string(m_localPort), "--remote-port",
                                 std::to_string(m_networkPort), "--link-test-timeout-ms", timeout,
                                 "--hook-timeout-ms", timeout, "--erase-timeout-ms", timeout,
                                 "--record-timeout-ms", timeout, "--flash-timeout-ms", timeout});
        // `extra` comes after the station's own modules, so a --device given there is the last
        // module of the batch. The file's path must stay the last argument.
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(path);
        return argv;
    }
    ProcessResult Run(const std::vector<std::string>& extra = {}) const {
        // Returns only when the program has ended, with its whole output. A test that must act
        // while the program runs starts Command() itself.
        return test::RunProcess(Command(extra));
    }

    // The index counts serial modules in the order they were added. After SwapSerial it gives the
    // new module, and a reference taken earlier is dangling.
    const modulesim::SerialModule& Serial(std::size_t i) const { return *m_serial.at(i); }
    const modulesim::UdpModule& Network(std::size_t i) const { return *m_network.at(i); }
    const test::TempDir& Dir() const { return m_dir; }

    std::string path;

private:
    // Declared before the modules so that it is destroyed after them: a module's symbolic link may
    // lie in this directory.
    test::TempDir m_dir;
    std::uint16_t m_networkPort = 0;
    std::uint16_t m_localPort = 0;
    // Pairs of option and value, --device or --ip, in the order the modules were added.
    std::vector<std::string> m_args;
    std::vector<std::unique_ptr<modulesim::SerialModule>> m_serial;
    // Runs parallel to m_serial: entry i is the configuration that module i was started with.
    std::vector<modulesim::SerialModuleConfig> m_serialConfigs;
    std::vector<std::unique_ptr<modulesim::UdpModule>> m_network;
};

// The summary table's line of module `name`, with the hint's line under it when there is
// one.
std::string SummaryLine(const std::string& out, const std::string& name) {
    const std::vector<std::string> lines = Lines(out);
    // The search for the module starts at the table's heading, so the lines of the runs above it
    // are not looked at. With no heading, `table` is the number of lines, the next search finds
    // nothing and the text below is returned.
    const std::size_t table = FindLine(lines, "MODULE", "OUTCOME");
    // The space ends the name: without it /dev/pts/1 would also match the line of /dev/pts/10.
    const std::size_t at = FindLine(lines, name + " ", "", table);
    if (at >= lines.size())
        return "(no line for " + name + ")";
    // The hint's line is joined on with a line feed, so a pattern can match the outcome and its
    // hint together. The bound matters when the module's line is the last of the output.
    if (at + 1 < lines.size() && lines[at + 1].find("  hint: ") != std::string::npos)
        return lines[at] + "\n" + lines[at + 1];
    return lines[at];
}

TEST(StationTest, EightSerialModulesLoadSideBySideAndEachHoldsTheFile) {
    Station station;
    std::vector<std::string> names;
    // The flash delay keeps every run going until all have started, if they run side by side.
    for (int i = 0; i < 8; ++i)
        names.push_back(station.AddSerial({}, 800));

    const ProcessResult result = station.Run();
    // Fatal, with both streams shown: after a failed run the checks of images and lines below
    // would only repeat the failure.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const modulesim::ModuleImage expected = test::ObjcopyImage(kFileText);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(station.Serial(i).GetFlashedImage(), expected) << names[i];

    // Each run's lines as a single upload prints them, marked with its module.
    const std::vector<std::string> lines = Lines(result.out);
    // The latest start and the earliest end over all runs. If the runs went one after another, the
    // second would start below the line that ends the first, and lastStart would be greater than
    // firstEnd.
    std::size_t lastStart = 0;
    std::size_t firstEnd = lines.size();
    for (const std::string& name : names) {
        const std::string mark = "[" + name + "] ";
        const std::size_t start = FindLine(lines, mark, "Start loading firmware");
        const std::size_t end =
            FindLine(lines, mark, "Information: Success: Firmware loading succeed");
        // Stops when the success line is missing, since `end` would then be lines.size() and say
        // nothing about the order. A missing start line needs no check of its own: its index,
        // lines.size(), makes the comparison after the loop fail.
        ASSERT_LT(end, lines.size()) << name << "\n" << result.out;
        EXPECT_LT(FindLine(lines, mark, "Local firmware check -> OK"), end) << name;
        lastStart = std::max(lastStart, start);
        firstEnd = std::min(firstEnd, end);
    }
    EXPECT_LT(lastStart, firstEnd) << "every run started before the first one ended";
    EXPECT_NE(result.out.find("Batch 1: 8 of 8 modules loaded\n"), std::string::npos) << result.out;
    for (const std::string& name : names)
        EXPECT_TRUE(
            std::regex_search(SummaryLine(result.out, name), std::regex("^\\S+ +0:0\\d  OK$")))
            << SummaryLine(result.out, name);
}

TEST(StationTest, ModulesThatFailAtDifferentStepsLeaveTheOthersToSucceed) {
    Station station;
    const std::string good1 = station.AddSerial();
    // This module answers the erase step with a refusal, the one below refuses record 5. The good
    // modules stand before and between them, so a failure that spread to its neighbours would
    // show.
    const std::string erase = station.AddSerial({"erase:nak:E"});
    const std::string good2 = station.AddSerial();
    const std::string record = station.AddSerial({"5:nak:A"});
    // A path in the test's own directory where nothing is ever created, so opening it must fail
    // with "No such file".
    const std::string missing = (station.Dir().Path() / "no-such-tty").string();
    std::vector<std::string> log = {"--log", (station.Dir().Path() / "line.log").string()};
    std::vector<std::string> extra = log;
    // Given through `extra` and not AddSerial, because no module stands behind it. The batch has
    // five modules while the station holds four.
    extra.insert(extra.end(), {"--device", missing});

    const ProcessResult result = station.Run(extra);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const modulesim::ModuleImage expected = test::ObjcopyImage(kFileText);
    EXPECT_EQ(station.Serial(0).GetFlashedImage(), expected);
    EXPECT_EQ(station.Serial(2).GetFlashedImage(), expected);
    // Neither failed module may hold an image: one refused the erase, the other a record that
    // comes before flashing.
    EXPECT_TRUE(station.Serial(1).GetFlashedImage().IsEmpty());
    EXPECT_TRUE(station.Serial(3).GetFlashedImage().IsEmpty());

    EXPECT_NE(result.out.find("Batch 1: 2 of 5 modules loaded, 3 failed\n"), std::string::npos)
        << result.out;
    EXPECT_TRUE(std::regex_search(SummaryLine(result.out, good1), std::regex(" 0:0\\d  OK$")));
    EXPECT_TRUE(std::regex_search(SummaryLine(result.out, good2), std::regex(" 0:0\\d  OK$")));
    EXPECT_TRUE(std::regex_search(
        SummaryLine(result.out, erase),
        std::regex(" FAILED at Erased: Flash buffer erase error: Can not erase flash buffer$")))
        << SummaryLine(result.out, erase);
    // The number in the message is the one in the fault "5:nak:A": the record that was refused,
    // not the count of records sent.
    EXPECT_TRUE(std::regex_search(SummaryLine(result.out, record),
                                  std::regex(" FAILED at Received: .*Record #5 ")))
        << SummaryLine(result.out, record);
    // A hint where the system said what lies behind the failure.
    EXPECT_TRUE(std::regex_search(SummaryLine(result.out, missing),
                                  std::regex(" 0:0\\d  FAILED at Link test: .*\n +hint: COM1 \\(" +
                                             missing + "\\) cannot be opened: No such file")))
        << SummaryLine(result.out, missing);
    // The error stream carries the module's mark too, so that a message can be told apart from
    // those of the other runs.
    EXPECT_NE(
        result.err.find("[" + missing + "] quelvar-cli: COM1 (" + missing + ") cannot be opened"),
        std::string::npos)
        << result.err;

    // The log: a line per module, with the file's SHA-256 as a tool of its own makes it.
    const ProcessResult digest = test::RunProcess({"/usr/bin/sha256sum", station.path});
    ASSERT_EQ(digest.exitCode, 0);
    // sha256sum prints 64 hexadecimal digits, then the file's name; only the digits are wanted.
    const std::string sha256 = digest.out.substr(0, 64);
    const std::vector<std::string> logLines =
        Lines(test::ReadWholeFile(station.Dir().Path() / "line.log"));
    ASSERT_EQ(logLines.size(), 5u);
    // Keyed by module, so the checks below do not depend on the order in which the runs wrote
    // their lines.
    std::map<std::string, std::string> outcomes;
    for (const std::string& line : logLines) {
        std::smatch fields;
        // regex_match must cover the whole line: five fields parted by four tabs, namely time,
        // module, file, digest and outcome. The groups leave out the time, so fields[1] is the
        // module and fields[4] the outcome.
        ASSERT_TRUE(std::regex_match(
            line, fields,
            std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t([^\t]+)\t([^\t]+)\tsha256:"
                       "([0-9a-f]{64})\t([^\t]+)")))
            << line;
        EXPECT_EQ(fields[2], station.path);
        EXPECT_EQ(fields[3], sha256);
        // A module logged twice among the five lines would leave another without an entry; that
        // one's outcome then reads as an empty string and fails its check.
        outcomes[fields[1]] = fields[4];
    }
    EXPECT_EQ(outcomes[good1], "OK");
    EXPECT_EQ(outcomes[good2], "OK");
    EXPECT_EQ(outcomes[erase], "FAILED at Erased: Flash buffer erase error: Can not erase flash "
                               "buffer");
    // Only the beginning is compared here, as the rest of the message depends on the record or on
    // the system's error text.
    EXPECT_EQ(outcomes[record].rfind("FAILED at Received: ", 0), 0u) << outcomes[record];
    EXPECT_EQ(outcomes[missing].rfind("FAILED at Link test: ", 0), 0u) << outcomes[missing];
}

TEST(StationTest, NetworkModulesLoadInTurnBesideTheSerialOnes) {
    Station station;
    // The long flash delay on both serial modules keeps their runs going while the network modules
    // take their turns.
    const std::string serial1 = station.AddSerial({}, 600);
    const std::string net1 = station.AddNetwork("127.0.0.2");
    const std::string serial2 = station.AddSerial({}, 600);
    const std::string net2 = station.AddNetwork("127.0.0.3");

    const ProcessResult result = station.Run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const modulesim::ModuleImage expected = test::ObjcopyImage(kFileText);
    EXPECT_EQ(station.Serial(0).GetFlashedImage(), expected);
    EXPECT_EQ(station.Serial(1).GetFlashedImage(), expected);
    EXPECT_EQ(station.Network(0).GetFlashedImage(), expected);
    EXPECT_EQ(station.Network(1).GetFlashedImage(), expected);

    const std::vector<std::string> lines = Lines(result.out);
    // Both helpers give the index of a module's line in the shared output, which stands in for
    // time: a smaller index was printed earlier.
    const auto start = [&](const std::string& name) {
        return FindLine(lines, "[" + name + "] ", "Start loading firmware");
    };
    const auto end = [&](const std::string& name) {
        return FindLine(lines, "[" + name + "] ", "Firmware loading succeed");
    };
    // The second network run starts once the first has ended; the serial runs go on beside.
    EXPECT_LT(end(net1), start(net2)) << result.out;
    // Both serial runs must have begun before the first network run ended. If they waited for the
    // network modules, their start lines would come below it.
    EXPECT_LT(start(serial1), end(net1)) << result.out;
    EXPECT_LT(start(serial2), end(net1)) << result.out;
    EXPECT_NE(result.out.find("[" + net1 + "] 20"), std::string::npos) << "the log lines marked";
    EXPECT_NE(result.out.find("Batch 1: 4 of 4 modules loaded\n"), std::string::npos);
}

TEST(StationTest, TheJsonStreamNamesEachObjectsModuleAndEndsWithTheBatch) {
    Station station;
    const std::string good = station.AddSerial();
    const std::string bad = station.AddSerial({"flash:nak:F"});
    const std::string net = station.AddNetwork("127.0.0.2");

    const ProcessResult result = station.Run({"--json"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    std::map<std::string, std::vector<nlohmann::json>> byTarget;
    std::optional<nlohmann::json> batch;
    for (const std::string& line : Lines(result.out)) {
        std::string error;
        const std::optional<nlohmann::json> object = test::ParseJsonObjectLine(line, error);
        ASSERT_TRUE(object) << error << ": " << line;
        // Checked for each line before it is sorted, so an object after the batch's, even a second
        // batch object, fails the test.
        ASSERT_FALSE(batch) << "the batch object is the last: " << line;
        if ((*object)["event"] == "batch") {
            batch = object;
            continue;
        }
        // The batch object was dealt with above, so what is left must belong to a module. The
        // order of the names is then checked on the raw line, because a parsed object does not
        // keep the order they were written in.
        ASSERT_TRUE(object->contains("target")) << line;
        // The module follows the event, so that a script sees both first.
        EXPECT_EQ(line.rfind(R"({"event":)" + (*object)["event"].dump() + R"(,"target":)", 0), 0u)
            << line;
        byTarget[(*object)["target"]].push_back(*object);
    }
    ASSERT_TRUE(batch);
    // The whole object is compared, so a name too many or too few fails as well. The counts add
    // up: 2 loaded, 1 failed and 0 cancelled make 3 modules.
    EXPECT_EQ(*batch, nlohmann::json::parse(R"({"event":"batch","batch":1,"modules":3,"loaded":2,
                                                "failed":1,"cancelled":0,"code":1})"));
    ASSERT_EQ(byTarget.size(), 3u);
    for (const auto& [target, objects] : byTarget) {
        // Each module's objects are a whole run: the five pending steps, the lock, ..., the
        // result.
        ASSERT_GE(objects.size(), 7u) << target;
        // The demand for seven objects above, five pending steps, the lock and the result, keeps
        // index 5 in range and apart from the last one.
        EXPECT_EQ(objects[5]["event"], "lock") << target;
        EXPECT_EQ(objects.back()["event"], "result") << target;
    }
    EXPECT_EQ(byTarget[good].back()["code"], 0);
    EXPECT_EQ(byTarget[net].back()["code"], 0);
    EXPECT_EQ(byTarget[bad].back()["code"], 1);
    // The fault "flash:nak:F" lets the run get as far as flashing, so the result must name that
    // step and no earlier one.
    EXPECT_EQ(byTarget[bad].back()["step"], "Flashed");
}

TEST(StationTest, ARefusedFileTouchesNoModule) {
    Station station(test::MakeFirmwareText(3) + "S3XX\r\n");
    const std::string first = station.AddSerial();
    const std::string second = station.AddNetwork("127.0.0.2");
    const std::string logPath = (station.Dir().Path() / "line.log").string();

    const ProcessResult result = station.Run({"--log", logPath});
    EXPECT_EQ(result.exitCode, 1);
    // No request may reach a module when the file is refused. The hook count below shows that the
    // module was running, so the zero is not just that of a module that never started.
    EXPECT_EQ(station.Serial(0).GetRequestCount(), 0u);
    EXPECT_EQ(station.Serial(0).GetHookCount() > 0, true) << "the module was there, hooking";
    EXPECT_EQ(station.Network(0).GetRequestCount(), 0u);
    EXPECT_EQ(Lines(result.out).front(),
              "Error: Invalid file: Record #5 has bad format. The file \"" + station.path +
                  "\" is not a valid S19 Firmware File");
    EXPECT_NE(result.err.find("quelvar-cli: line 6"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Batch 1: 0 of 2 modules loaded, 2 failed"), std::string::npos);
    EXPECT_TRUE(std::regex_search(SummaryLine(result.out, first),
                                  std::regex(" NOT STARTED: Invalid file: ")));
    const std::vector<std::string> log =
        Lines(test::ReadWholeFile(station.Dir().Path() / "line.log"));
    // A refused file still gets its line per module in the log, with "unknown" in the digest's
    // place and the reason as the outcome.
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log)
        EXPECT_NE(line.find("\tsha256:unknown\tNOT STARTED: Invalid file: Record #5"),
                  std::string::npos)
            << line;
}

TEST(StationTest, RepeatLoadsTheSwappedModulesWhenEnterComesAndStopsAtTheEndOfInput) {
    Station station;
    // The link paths stay the same over both batches, while a new module's pseudo-terminal may
    // have another path. The running program was given its --device names once and must find the
    // new modules under them.
    const std::string first =
        station.AddSerial({}, test::kModuleFlashDelayMs, (station.Dir().Path() / "tty-a").string());
    const std::string second =
        station.AddSerial({}, test::kModuleFlashDelayMs, (station.Dir().Path() / "tty-b").string());
    const std::string logPath = (station.Dir().Path() / "line.log").string();
    // The operator's keyboard: a FIFO the test holds open for writing, so that the program's
    // reads wait for the test's Enter, and end when the test lets go of it.
    const std::string keyboard = (station.Dir().Path() / "keyboard").string();
    ASSERT_EQ(::mkfifo(keyboard.c_str(), 0600), 0);
    // On Linux, opening a FIFO for reading and writing does not wait for another end, as opening
    // it for writing alone would. O_CLOEXEC keeps the descriptor out of the child: a writing end
    // left open there would keep its input from ever ending.
    UniqueFd enter(::open(keyboard.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(enter.IsValid());

    test::ChildStreams streams;
    streams.inputPath = keyboard;
    test::MakePipe(streams.outRead, streams.outWrite);
    test::MakePipe(streams.errRead, streams.errWrite);
    // Started without waiting for its end, as the test has to swap the modules and press Enter
    // while the program runs.
    test::RunningProcess process(station.Command({"--repeat", "--log", logPath}),
                                 std::move(streams));
    // The swap below must wait for this line: taking a module away during its run would make batch
    // 1 fail.
    ASSERT_TRUE(process.WaitForOutput("Batch 1: 2 of 2 modules loaded\n", std::chrono::seconds(60)))
        << process.Out();
    // Batch 1's modules are done and hook no more: new ones take their places.
    station.SwapSerial(0);
    station.SwapSerial(1);
    // The new modules are in place before the Enter goes out, because it starts batch 2 at once.
    ASSERT_EQ(::write(enter.Get(), "\n", 1), 1);
    ASSERT_TRUE(process.WaitForOutput("Batch 2: 2 of 2 modules loaded\n", std::chrono::seconds(60)))
        << process.Out();
    // Closes the only writing end, so the program's next read finds the end of the input. This has
    // to come before Finish, or the program would go on waiting for an Enter.
    enter.Reset();
    const ProcessResult result = process.Finish();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("Batch 3"), std::string::npos);
    // A prompt after each batch; the end of the input stops.
    EXPECT_NE(result.err.find("Batch 1 done. Put the next modules in place and press Enter"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Batch 2 done."), std::string::npos) << result.err;
    const modulesim::ModuleImage expected = test::ObjcopyImage(kFileText);
    // These are the modules put in by SwapSerial, so their images prove that batch 2 loaded them
    // and did not merely report it.
    EXPECT_EQ(station.Serial(0).GetFlashedImage(), expected);
    EXPECT_EQ(station.Serial(1).GetFlashedImage(), expected);
    const std::vector<std::string> log = Lines(test::ReadWholeFile(logPath));
    // Two modules in each of two batches: the second batch adds to the log and does not replace
    // it.
    ASSERT_EQ(log.size(), 4u);
    for (const std::string& line : log)
        EXPECT_EQ(line.substr(line.size() - 3), "\tOK") << line;
}

TEST(StationTest, OnATerminalEachModuleHasOneLineRewrittenInPlace) {
    Station station;
    const std::string good = station.AddSerial();
    const std::string bad = station.AddSerial({"erase:nak:E"});

    const test::TerminalRunResult result = test::RunWithTerminalStdout(station.Command());
    // One failed module is enough for exit code 1, though the other one loads.
    EXPECT_EQ(result.exitCode, 1) << result.terminal;
    // The board: both lines drawn (the terminal is raw: a line feed alone moves down), then
    // rewritten from the first (cursor up two lines).
    EXPECT_NE(result.terminal.find("\r" + good + "  waiting\033[K\n\r" + bad + "  waiting"),
              std::string::npos)
        << result.terminal;
    // The number in the cursor movement is the number of modules: two lines up from below the
    // board is the first module's line.
    EXPECT_NE(result.terminal.find("\033[2A\r" + good + "  "), std::string::npos);
    // The total is the file's 66 records, and the bar starts empty with all its 24 places as
    // dashes.
    EXPECT_NE(result.terminal.find("\r" + good + "  Send firmware... [------------------------] " +
                                   "0/66 records"),
              std::string::npos)
        << "a bar while the records go";
    // The last drawing holds both outcomes; the run's own lines are not shown.
    const std::size_t last = result.terminal.rfind("\033[2A");
    // Without a redrawing, substr would be called with npos and throw; the assertion stops the
    // test with a plain failure first.
    ASSERT_NE(last, std::string::npos);
    const std::string board = result.terminal.substr(last);
    EXPECT_TRUE(std::regex_search(board, std::regex("\r" + good + "  OK  0:0\\d\033\\[K")))
        << board;
    EXPECT_NE(board.find("\r" + bad + "  FAILED at Erased: Flash buffer erase error"),
              std::string::npos)
        << board;
    // The runs' own lines would push the board up and put the cursor movement on the wrong lines.
    // The batch's summary still follows once the board is finished.
    EXPECT_EQ(result.terminal.find("Start loading firmware"), std::string::npos);
    EXPECT_NE(result.terminal.find("Batch 1: 1 of 2 modules loaded, 1 failed"), std::string::npos);
}

TEST(StationTest, ATerminalWithFewerLinesThanModulesGetsTheMarkedLines) {
    // The board's lines would scroll away before the cursor could go back up to them.
    Station station;
    const std::string first = station.AddSerial();
    const std::string second = station.AddSerial();

    const test::TerminalRunResult result = test::RunWithTerminalStdout(station.Command(), 2);
    EXPECT_EQ(result.exitCode, 0) << result.terminal;
    // No escape sequence at all may appear: neither cursor movements nor the one that clears the
    // rest of a line.
    EXPECT_EQ(result.terminal.find("\033["), std::string::npos) << result.terminal;
    // The marked lines are the same as those a run prints when its output is no terminal.
    for (const std::string& name : {first, second})
        EXPECT_NE(
            result.terminal.find("[" + name + "] Information: Success: Firmware loading succeed"),
            std::string::npos)
            << result.terminal;
}

} // namespace
} // namespace quelvar

// quelvar-cli upload run as a separate process against the substitute module, on loopback
// UDP and on a pseudo-terminal, with short time-outs.

#include "cli/UploadCommand.h"

#include "BackgroundProcess.h"
#include "ChildProcess.h"
#include "FastSettings.h"
#include "FaultList.h"
#include "JsonLine.h"
#include "ObjcopyImage.h"
#include "RandomBytes.h"
#include "SRecordText.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TerminalRun.h"
#include "UdpTestClient.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "seriallink/ComPortNames.h"
#include "upload/UploadHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quelvar {
namespace {

using test::ProcessResult;

using Link = UploadLink; // the tests' short name for it

// The file of the runs: the header, three data records of 16 bytes, the end record. After
// the header the list holds #1..#3 (S3), #4 the count record, #5 the end record.
const std::string kFileText = test::MakeFirmwareText(3);
// The texts of records #1 and #3, which the error messages quote in full. #3 is the third record
// of 16 bytes, hence offset 2 x 16 = 32 and index 2.
const std::string kD1 = test::MakeDataRecord(0, 16, 0);
const std::string kD3 = test::MakeDataRecord(32, 16, 2);

// A substitute module of either kind, started, and the firmware file.
class Bench {
public:
    // Starts one module of the kind asked for and leaves the other pointer null, which the
    // accessors below use to tell the kinds apart. A failed start is reported with EXPECT, since
    // the ASSERT macros return from the function and cannot be used in a constructor.
    explicit Bench(Link link, const std::vector<std::string>& faults = {},
                   unsigned flashDelayMs = test::kModuleFlashDelayMs)
        : m_link(link) {
        std::string error;
        if (link == Link::Network) {
            modulesim::UdpModuleConfig config;
            config.module.flashDelayMs = flashDelayMs;
            config.module.faults = test::ParseFaults(faults);
            m_udp = std::make_unique<modulesim::UdpModule>(config);
            EXPECT_TRUE(m_udp->Start(error)) << error;
            // The program's own port, handed over later as --local-port. The module's port is a
            // different one and is asked of the module itself.
            localPort = test::FreeUdpPort();
        } else {
            modulesim::SerialModuleConfig config;
            // The runs wait up to 1000 ms for the hook, and an interval of 20 ms fits into that 50
            // times, so a slow process start does not make a run miss it.
            config.hookIntervalMs = 20;
            config.module.flashDelayMs = flashDelayMs;
            config.module.faults = test::ParseFaults(faults);
            m_serial = std::make_unique<modulesim::SerialModule>(config);
            EXPECT_TRUE(m_serial->Start(error)) << error;
        }
        path = m_dir.WriteFile("app.S19", kFileText);
    }

    // The link to the module (--ip with the test ports, or --device) and short time-outs.
    std::vector<std::string> LinkArgs(const std::string& address = "127.0.0.1") const {
        // The module's port is read after the constructor has started it. The answer time-outs of
        // 300 ms keep the tests with a silent module short, while flashing gets 2000 ms because
        // the module delays that answer on purpose.
        if (m_link == Link::Network)
            return {"--ip",
                    address,
                    "--local-port",
                    std::to_string(localPort),
                    "--remote-port",
                    std::to_string(m_udp->GetPort()),
                    "--link-test-timeout-ms",
                    "300",
                    "--erase-timeout-ms",
                    "300",
                    "--record-timeout-ms",
                    "300",
                    "--flash-timeout-ms",
                    "2000"};
        // The address plays no part on the serial link. The hook time-out stands where the network
        // has its link test time-out.
        return {"--device",           SlavePath(), "--hook-timeout-ms",   "1000",
                "--erase-timeout-ms", "300",       "--record-timeout-ms", "300",
                "--flash-timeout-ms", "2000"};
    }

    // quelvar-cli upload, then `args`, then the file.
    std::vector<std::string> Command(const std::vector<std::string>& args) const {
        // The file is the last argument, and a test that swaps the path through `argv.back()`
        // depends on that. `path` is read at each call, so a test can point it at another file
        // after the bench is built.
        std::vector<std::string> argv = {QUELVAR_CLI_PATH, "upload"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(path);
        return argv;
    }
    ProcessResult Upload(const std::vector<std::string>& args) const {
        return test::RunProcess(Command(args));
    }
    ProcessResult Upload() const { return Upload(LinkArgs()); }

    // For a serial bench alone: on the network `m_serial` is null.
    std::string SlavePath() const { return m_serial->GetSlavePath(); }
    // The requests that reached the module. Tests compare it with 0 to prove that a run failed
    // before it sent anything.
    std::size_t RequestCount() const {
        return m_udp ? m_udp->GetRequestCount() : m_serial->GetRequestCount();
    }
    modulesim::ModuleImage FlashedImage() const {
        return m_udp ? m_udp->GetFlashedImage() : m_serial->GetFlashedImage();
    }
    const test::TempDir& Dir() const { return m_dir; }

    // Open to the tests, which replace it to upload a file of another format.
    std::string path;
    // Stays 0 on a serial bench. A test may overwrite it before LinkArgs is called, as the one for
    // port 11 does.
    std::uint16_t localPort = 0; // the program's UDP port

private:
    Link m_link;
    test::TempDir m_dir;
    // Exactly one of these two is set, by the constructor.
    std::unique_ptr<modulesim::UdpModule> m_udp;
    std::unique_ptr<modulesim::SerialModule> m_serial;
};

// Takes `args` by value and returns the extended copy, so the caller's list stays as it was.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The output's lines, each log line's stamp written "<stamp>" once it has been checked.
std::vector<std::string> HumanLines(const std::string& out) {
    static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} : )");
    std::vector<std::string> lines;
    // The loop below stops at the last LF and would drop a line without one unseen, so that case
    // is reported here first.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "every line ends with LF";
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        // Just a stamp at the start of the line is replaced, and a line without one passes
        // unchanged. A missing or malformed stamp therefore shows up as a difference in the
        // comparison: a stamped "Erase -> OK" becomes "<stamp>Erase -> OK", an unstamped one does
        // not.
        lines.push_back(std::regex_replace(out.substr(start, end - start), stamp, "<stamp>",
                                           std::regex_constants::format_first_only));
        start = end + 1;
    }
    return lines;
}

// The full output of a good run. The links differ in three lines: the first status, the log line
// of the link step and the status of the flashing. The steps are listed with Erased before Local
// check but run the other way round, so a bad file is found before the module is erased.
std::vector<std::string> SuccessLines(Link link) {
    const bool net = link == Link::Network;
    return {
        "Steps pending: Link test, Erased, Local check, Received, Flashed",
        "<stamp>Start loading firmware",
        net ? "Status: Test Link..." : "Status: Wait for bootloader hook...",
        "Step Link test: done",
        net ? "<stamp>Link test -> OK" : "<stamp>Bootloader hook -> OK",
        "Status: Check firmware file...",
        "Step Local check: done",
        "<stamp>Local firmware check -> OK",
        "Status: Flash buffer erase...",
        "Step Erased: done",
        "<stamp>Erase -> OK",
        "Status: Send firmware...",
        "Step Received: done",
        "<stamp>Firmware sending -> OK",
        net ? "Status: Flash firmware and restart..." : "Status: Flash firmware...",
        "Step Flashed: done",
        "<stamp>Firmware flashing -> OK",
        "Status: Firmware loaded...",
        "<stamp>Firmware loading succeed",
        "Information: Success: Firmware loading succeed",
    };
}

class CliUploadSuccessTest : public testing::TestWithParam<Link> {};

// The network run uses the bench's usual options. The serial run goes through --com instead of
// --device, so it also covers the way from a COM number to a device.
TEST_P(CliUploadSuccessTest, PrintsTheLogTheStatusAndTheMessageAndExitsZero) {
    Bench bench(GetParam());
    ProcessResult result;
    if (GetParam() == Link::Network) {
        result = bench.Upload();
    } else {
        // COM3 pinned to the module's line, as the port list would name it.
        const test::ScopedEnv com3("QUELVAR_COM3", bench.SlavePath());
        // Run inside the block, while `com3` is alive: the child takes its environment at the
        // start and would not find the module's line without the variable.
        result = bench.Upload({"--com", "3", "--hook-timeout-ms", "1000", "--erase-timeout-ms",
                               "300", "--record-timeout-ms", "300", "--flash-timeout-ms", "2000"});
    }
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(HumanLines(result.out), SuccessLines(GetParam()));
    EXPECT_EQ(result.err, "") << "no progress noise when standard error is not a terminal";
    // The expected image is objcopy's reading of the same text, so the program's parser is not
    // measured against itself.
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
}

INSTANTIATE_TEST_SUITE_P(Links, CliUploadSuccessTest, testing::Values(Link::Network, Link::Serial),
                         [](const testing::TestParamInfo<Link>& info) {
                             // GoogleTest takes letters, digits and underscores in these names and
                             // wants each one unique, so the link is spelled out.
                             return std::string(info.param == Link::Network ? "Network" : "Serial");
                         });

// Standard error holds exactly one line.
void ExpectOneLine(const std::string& err) {
    // Both checks are needed: the first alone would pass several lines, the second alone would
    // pass text after the line feed.
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// One failing run: the faults given to the module, the address to use and what the program must
// print. `lastLines` is the tail of the output, so a row lists just what its failure changes.
struct FailureRow {
    const char* name;
    Link link;
    std::vector<std::string> faults;
    std::string address;                // --ip on the network; empty: the module's
    std::vector<std::string> lastLines; // the end of the output
    std::string hint = {};              // the hint on standard error; empty: none
};

// The order of the last two parts depends on the step. In the two rows where a record is refused,
// the error message comes before "Firmware loading fails"; in the others it comes after. The rows
// keep both orders, so moving either call in the program breaks a row.
TEST(CliUploadFailureTest, EndsWithTheStepsReportAndTheMessageAndExitsOne) {
    const FailureRow rows[] = {
        {.name = "erase refused",
         .link = Link::Network,
         .faults = {"erase:nak:E"},
         .address = {},
         .lastLines = {"Step Erased: failed", "Status: Flash buffer erase error...",
                       "<stamp>Flash buffer erase -> Can not erase flash buffer",
                       "<stamp>Firmware loading fails",
                       "Error: Flash buffer erase error: Can not erase flash buffer"}},
        {.name = "message before the failure line",
         .link = Link::Network,
         .faults = {"1:nak:W"},
         .address = {},
         .lastLines = {"Step Received: failed", "Status: Firmware sending error...",
                       "<stamp>Firmware sending -> Can not write record #1 (" + kD1 +
                           ") into flash buffer",
                       "Error: Firmware sending error: Can not write record #1 (" + kD1 +
                           ") into flash buffer",
                       "<stamp>Firmware loading fails"}},
        {.name = "message of two lines",
         .link = Link::Network,
         .faults = {},
         .address = "255.255.255.255",
         .lastLines = {"Step Link test: failed", "Status: Network error...",
                       "<stamp>Link test -> Specified address is broadcast",
                       "<stamp>Firmware loading fails",
                       // One line of the box, split to fit.
                       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                       "Error: Network error: The IP address 255.255.255.255 is a broadcast IP "
                       "address.",
                       "You must specify the IP address of the module to flash."}},
        {.name = "address as the window writes it",
         .link = Link::Network,
         .faults = {"test:silence"},
         .address = "127.000.0.01",
         .lastLines = {"<stamp>Link test -> Can not join 127.0.0.1",
                       "<stamp>Firmware loading fails",
                       "Error: Link test error: Can not join 127.0.0.1"},
         .hint = "no reply from 127.0.0.1 on UDP port "},
        {.name = "no hook",
         .link = Link::Serial,
         .faults = {"test:silence"},
         .address = {},
         .lastLines = {"Step Link test: failed", "Status: Bootloader hook not received...",
                       "<stamp>Bootloader hook -> Bootloader hook not received...",
                       "<stamp>Firmware loading fails",
                       "Error: Bootloader hook wait error: Bootloader hook not received..."},
         .hint = "reset the module into its bootloader"},
        {.name = "record outside the flash buffer",
         .link = Link::Serial,
         .faults = {"3:nak:A"},
         .address = {},
         .lastLines = {"<stamp>Firmware sending -> Record #3 (" + kD3 +
                           ") does not fit into flash buffer",
                       "Error: Firmware sending error: Record #3 (" + kD3 +
                           ") does not fit into flash buffer",
                       "<stamp>Firmware loading fails"}},
        {.name = "not flashed",
         .link = Link::Serial,
         .faults = {"flash:bad-status"},
         .address = {},
         .lastLines = {"<stamp>Firmware flashing -> Firmware has not been flashed",
                       "<stamp>Firmware loading fails",
                       "Error: Firmware flashing error: Firmware has not been flashed"}},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new module for each row, so that no fault or flashed image carries over from the one
        // before.
        Bench bench(row.link, row.faults);
        // An empty address means the loopback address that LinkArgs uses by default. A row with
        // its own address still gets the bench's ports and time-outs.
        const ProcessResult result =
            row.address.empty() ? bench.Upload() : bench.Upload(bench.LinkArgs(row.address));
        EXPECT_EQ(result.exitCode, 1);
        // A row without a hint demands a silent standard error, not merely one without a known
        // text.
        if (row.hint.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            ExpectOneLine(result.err);
            EXPECT_NE(result.err.find(row.hint), std::string::npos) << result.err;
        }
        const std::vector<std::string> lines = HumanLines(result.out);
        // Guards the subtraction below: with fewer lines than the row lists, `end() - n` would
        // point before the first one.
        ASSERT_GE(lines.size(), row.lastLines.size()) << result.out;
        EXPECT_EQ(std::vector<std::string>(
                      lines.end() - static_cast<std::ptrdiff_t>(row.lastLines.size()), lines.end()),
                  row.lastLines)
            << result.out;
        // The start of the output is the same for each failure, whatever the step, because the
        // step list and the start line come before the link is tried.
        EXPECT_EQ(lines.front(),
                  "Steps pending: Link test, Erased, Local check, Received, Flashed");
        EXPECT_EQ(lines[1], "<stamp>Start loading firmware");
    }
}

// Appends the parts in order (GCC 12 at -O3 warns falsely about "literal" + std::string).
void Add(std::string& text, std::initializer_list<std::string_view> parts) {
    // Views are enough here. The temporary strings that callers pass live until the end of the
    // full expression, which is after this call has copied them.
    for (const std::string_view part : parts)
        text.append(part);
}

// The events of a --json run, each written as one text, once checked against the schema:
// "step Link test pending", "lock", "log TEXT", "progress range 5", "message error C | T".
std::vector<std::string> JsonEvents(const std::string& out) {
    static const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} : )");
    std::vector<std::string> events;
    // As in HumanLines, text after the last LF would not be looked at, so it is reported here.
    EXPECT_TRUE(out.ends_with("\n"));
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        std::string error;
        const std::optional<nlohmann::json> object = test::ParseJsonObjectLine(line, error);
        if (!object) {
            ADD_FAILURE() << "not JSON (" << error << "): " << line;
            // A placeholder holds the place of the unreadable line, so the later events keep their
            // positions when the lists are compared.
            events.push_back("(invalid)");
            continue;
        }
        // A missing member, or one that is not text, is reported and read as empty. The run goes
        // on, so one bad line does not hide the problems of the next ones.
        const auto text = [&](const char* name) {
            const auto it = object->find(name);
            const bool isText = it != object->end() && it->is_string();
            EXPECT_TRUE(isText) << name << " in " << line;
            return isText ? it->get<std::string>() : "";
        };
        // The same for whole numbers, given back as text because the events are compared as text.
        // A fraction or a number in quotes is refused.
        const auto number = [&](const char* name) {
            const auto it = object->find(name);
            const bool isNumber = it != object->end() && it->is_number_integer();
            EXPECT_TRUE(isNumber) << name << " in " << line;
            return isNumber ? std::to_string(it->get<long long>()) : "";
        };
        const std::string event = text("event");
        std::string shown = event;
        // The number of members the line should have, starting with "event" itself. Each branch
        // sets it to what its kind of event carries, optional members add one each, and the check
        // at the end compares it with the object's size. A new member in the program's output
        // needs a change here too.
        std::size_t fields = 1;
        if (event == "log") {
            // "line" must be the stamp followed by exactly "text". Should `bare` be longer than
            // `full`, the unsigned subtraction wraps and substr takes the whole line, but
            // `ends_with` is then false and the check still fails.
            const std::string full = text("line");
            const std::string bare = text("text");
            EXPECT_TRUE(std::regex_match(full.substr(0, full.size() - bare.size()), stamp) &&
                        full.ends_with(bare))
                << "the line is the stamp and the text: " << line;
            Add(shown, {" ", bare});
            fields = 3;
        } else if (event == "status") {
            Add(shown, {" ", text("text")});
            fields = 2;
        } else if (event == "step") {
            Add(shown, {" ", text("step"), " ", text("state")});
            fields = 3;
        } else if (event == "progress") {
            const std::string op = text("op");
            Add(shown, {" ", op});
            fields = 2;
            // These two operations carry a value. The busy ones have none, and a value there would
            // fail the count of members.
            if (op == "range" || op == "pos") {
                Add(shown, {" ", number("value")});
                fields = 3;
            }
        } else if (event == "message") {
            Add(shown, {" ", text("kind"), " ", text("caption"), " | ", text("text")});
            fields = 4;
        } else if (event == "result") {
            // The exit code comes first, then whatever else is present in the fixed order of the
            // code below, not in the order of the JSON. A refused record gives "result 1, format
            // srec, step Received, reply bad address": 2 members, plus 1 for the format, plus 2.
            Add(shown, {" ", number("code")});
            fields = 2;
            // The firmware file's format, once the check has read it.
            if (object->contains("format")) {
                Add(shown, {", format ", text("format")});
                ++fields;
            }
            // After a failure: what failed, and why where the system said so.
            for (const char* name : {"step", "reply", "cause"}) {
                if (object->contains(name)) {
                    Add(shown, {", ", name, " ", text(name)});
                    ++fields;
                }
            }
            if (object->contains("errno")) {
                Add(shown, {", errno ", number("errno")});
                ++fields;
            }
        }
        // An event of a kind not handled above keeps the count 1, so it fails here as soon as it
        // has a second member.
        EXPECT_EQ(object->size(), fields) << "no other member: " << line;
        events.push_back(shown);
    }
    return events;
}

// The nine events before the link answers. They depend on the link in the last one alone, so
// success and failure share them.
std::vector<std::string> RunStart(Link link) {
    return {"step Link test pending",
            "step Erased pending",
            "step Local check pending",
            "step Received pending",
            "step Flashed pending",
            "lock",
            "log Start loading firmware",
            "progress busy_start",
            link == Link::Network ? "status Test Link..." : "status Wait for bootloader hook..."};
}

TEST(CliUploadJsonTest, ASuccessfulRunIsEveryHostCallInOrderThenTheResult) {
    Bench bench(Link::Network);
    const ProcessResult result = bench.Upload(With(bench.LinkArgs(), {"--json"}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> expected = RunStart(Link::Network);
    // The range of 5 is the three data records, the count record and the end record; the header is
    // not in it. Counted from 0, record #1 sets position 0 and record #5 sets position 4, after
    // which the position goes back to 0. The busy indicator is stopped before the range is set and
    // started again for the flashing.
    expected.insert(
        expected.end(),
        {"step Link test done", "log Link test -> OK", "status Check firmware file...",
         "step Local check done", "log Local firmware check -> OK", "status Flash buffer erase...",
         "step Erased done", "log Erase -> OK", "progress busy_stop", "status Send firmware...",
         "progress range 5",
         // The network sending sets position i after record i.
         "progress pos 0", "progress pos 1", "progress pos 2", "progress pos 3", "progress pos 4",
         "progress pos 0", "step Received done", "log Firmware sending -> OK",
         "progress busy_start", "status Flash firmware and restart...", "progress busy_stop",
         "step Flashed done", "log Firmware flashing -> OK", "status Firmware loaded...",
         "log Firmware loading succeed", "message information Success | Firmware loading succeed",
         "unlock", "result 0, format srec"});
    EXPECT_EQ(JsonEvents(result.out), expected);
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
}

TEST(CliUploadJsonTest, AFailedRunIsEveryHostCallInOrderThenTheResult) {
    Bench bench(Link::Serial, {"3:nak:A"});
    const ProcessResult result = bench.Upload(With(bench.LinkArgs(), {"--json"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    const std::string refused = "Record #3 (" + kD3 + ") does not fit into flash buffer";
    std::vector<std::string> expected = RunStart(Link::Serial);
    // Record #1 sets position 1 and #2 sets position 2. #3 is refused, so no 3 appears and the
    // position returns to 0 before the step is reported as failed. The "unlock" still has to come,
    // or a caller that follows the events would stay locked after a failure.
    expected.insert(
        expected.end(),
        {"step Link test done", "log Bootloader hook -> OK", "status Check firmware file...",
         "step Local check done", "log Local firmware check -> OK", "status Flash buffer erase...",
         "step Erased done", "log Erase -> OK", "progress busy_stop", "status Send firmware...",
         "progress range 5",
         // The serial sending sets position i + 1 after record i.
         "progress pos 1", "progress pos 2", "progress pos 0", "step Received failed",
         "status Firmware sending error...", "log Firmware sending -> " + refused,
         "message error Firmware sending error | " + refused, "log Firmware loading fails",
         "unlock", "result 1, format srec, step Received, reply bad address"});
    EXPECT_EQ(JsonEvents(result.out), expected);
}

TEST(CliUploadJsonTest, EveryLineIsValidJsonWhateverBytesThePathHolds) {
    Bench bench(Link::Network);
    // Valid UTF-8 (e acute), bytes that are not (0xFF, a lone 0x80), control characters,
    // quotes and a backslash; the file is not there, so the path is in the texts.
    const std::string name = "fw-\xc3\xa9-\xff-\x80-\x01-\t-\r\n-\"q\"-\\.S19";
    // In `name` a hyphen follows each hex escape and ends it; a hex digit in its place would be
    // read as part of the escape.
    const std::string path = (bench.Dir().Path() / name).string();
    std::vector<std::string> argv = bench.Command(With(bench.LinkArgs(), {"--json"}));
    // Replaces the file that Command has put last. The file in the bench's folder stays unused.
    argv.back() = path;
    const ProcessResult result = test::RunProcess(argv);
    EXPECT_EQ(result.exitCode, 1);

    // Each invalid byte stands for the character of its value: U+00FF, U+0080.
    std::string decoded = path;
    // The first replacement writes C3 BF, neither of which is 80, so the second search still finds
    // the lone byte of the path. The e acute is C3 A9 and is not touched by either.
    decoded.replace(decoded.find('\xff'), 1, "\xc3\xbf");
    decoded.replace(decoded.find('\x80'), 1, "\xc2\x80");
    std::vector<std::string> expected = RunStart(Link::Network);
    // The link is tested before the file is opened, so that step is done when the check fails. The
    // result names no format, as no file was read.
    expected.insert(
        expected.end(),
        {"step Link test done", "log Link test -> OK", "status Check firmware file...",
         "progress busy_stop", "step Local check failed", "status Firmware file checking error...",
         "log Local firmware check -> Can not open file \"" + decoded + "\"",
         "log Firmware loading fails",
         "message error Can not open a file | The file \"" + decoded + "\" can not be open",
         "unlock", "result 1, step Local check"});
    EXPECT_EQ(JsonEvents(result.out), expected);
    // JsonEvents compares decoded text and cannot tell an escape from the plain character. The raw
    // output is searched here to pin how each byte is written.
    EXPECT_NE(result.out.find(R"(\u00ff-\u0080-\u0001-\t-\r\n-\"q\"-\\.S19)"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("fw-\xc3\xa9-"), std::string::npos) << "valid UTF-8 stays as it is";

    // Another JSON reader agrees, where there is one.
    const std::string saved = bench.Dir().WriteFile("events.jsonl", result.out);
    // The strict decoder raises an error on any byte that is not UTF-8, and the assertion on any
    // line that is not an object. Either one ends python with a code other than 0.
    const ProcessResult python =
        test::RunProcess({"/usr/bin/env", "python3", "-c",
                          // One program of three lines.
                          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                          "import json, sys\n"
                          "for line in open(sys.argv[1], encoding='utf-8', errors='strict'):\n"
                          "    assert isinstance(json.loads(line), dict)\n",
                          saved});
    // `env` exits with 127 when it cannot find the command, so a machine without python3 skips
    // this part and passes on the checks above.
    if (python.exitCode != 127) { // 127: no python3 here
        EXPECT_EQ(python.exitCode, 0) << python.err;
    }
}

// Exit code 2 is kept apart from the 1 of a run that failed. Nothing may be on standard output, as
// a script could take it for the start of a run.
TEST(CliUploadUsageTest, ACommandLineThatCannotStartARunExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"app.S19"}, // no link
        // A module named twice would be loaded by two runs at once.
        {"--com", "2", "--com", "2", "app.S19"},
        {"--ip", "10.0.0.7", "--com", "1", "--ip", "10.000.0.7", "app.S19"},
        {"--device", "/dev/ttyUSB0", "--com", "3", "--device", "/dev/ttyUSB0", "app.S19"},
        {"--com", "1", "2", "app.S19"}, // one value per --com
        {"--ip", "256.0.0.1", "app.S19"},
        {"--ip", "1.2.3.999", "app.S19"},
        {"--ip", "1.2.3", "app.S19"},
        {"--ip", "1.2.3.4.5", "app.S19"},
        {"--ip", "1..2.3", "app.S19"},
        {"--ip", "1.2.3.4 ", "app.S19"},
        {"--ip", "1.2.3.-4", "app.S19"},
        {"--ip", "0001.2.3.4", "app.S19"},
        {"--ip", "localhost", "app.S19"},
        {"--ip", "", "app.S19"},
        {"--com", "0", "app.S19"},
        {"--com", "21", "app.S19"},
        {"--com", "-1", "app.S19"},
        {"--com", "COM1", "app.S19"},
        {"--device", "", "app.S19"},
        {"--ip", "127.0.0.1"}, // no file
        {"--ip", "127.0.0.1", "a.S19", "b.S19"},
        {"--ip", "127.0.0.1", "--bogus", "app.S19"},
        {"--com", "1", "--local-port", "70000", "app.S19"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {QUELVAR_CLI_PATH, "upload"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << "no run started: " << testing::PrintToString(args);
        // The wording is left open here; there must just be some explanation.
        EXPECT_FALSE(result.err.empty()) << testing::PrintToString(args);
    }
}

TEST(CliUploadUsageTest, HelpNamesTheLinksTheDeviceRuleAndTheExitCodes) {
    const ProcessResult help = test::RunProcess({QUELVAR_CLI_PATH, "upload", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--ip", "--com", "--device", "--json", "COM1", "Exit code"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // The option exists, as LinkArgs passes it in each network run, but a user's help text does
    // not list it.
    EXPECT_EQ(help.out.find("--local-port"), std::string::npos) << "test options stay hidden";
}

TEST(CliUploadHintTest, APortThatCannotBeOpenedGetsAOneLineHintWithTheReason) {
    test::TempDir dir;
    // A path inside a new, empty folder, so it is sure to be missing on any machine.
    const std::string missing = (dir.Path() / "ttyGONE").string();
    // The port is COM1 when a device is given alone and takes the number of --com when both are
    // given. The run's own text names just the COM port; the hint adds the device path and the
    // system's reason.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string portText;
        std::vector<std::string> hint; // parts of the hint
    } rows[] = {
        {"device missing",
         {"--device", missing},
         "Can not open port COM1...",
         {"COM1 (" + missing + ")", "No such file or directory"}},
        {"device missing, named by --com",
         {"--com", "4", "--device", missing},
         "Can not open port COM4...",
         {"COM4 (" + missing + ")", "No such file or directory"}},
        {"device missing, --json",
         {"--device", missing, "--json"},
         "Can not open port COM1...",
         {"COM1 (" + missing + ")", "No such file or directory"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> argv = {QUELVAR_CLI_PATH, "upload", "--hook-timeout-ms", "300"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // This file is not written either. The port is opened before the file is checked, so the
        // run never gets as far as noticing.
        argv.push_back((dir.Path() / "app.S19").string());
        const ProcessResult result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 1);
        // The run's own texts are untouched, and the hint is on standard error only.
        EXPECT_NE(
            result.out.find("Bootloader hook wait error" +
                            std::string(result.out.starts_with("{") ? "\",\"text\":\"" : ": ") +
                            row.portText),
            std::string::npos)
            << result.out;
        // The hint's prefix must not appear in the output that scripts read.
        EXPECT_EQ(result.out.find("quelvar-cli:"), std::string::npos);
        ExpectOneLine(result.err);
        EXPECT_TRUE(result.err.starts_with("quelvar-cli: ")) << result.err;
        for (const std::string& part : row.hint)
            EXPECT_NE(result.err.find(part), std::string::npos) << part << " in " << result.err;
    }
}

// S1 data and an S9 end record, as objcopy writes an image below 64 KiB: refused as the
// module does not take them, with the command that converts the file.
TEST(CliUploadHintTest, AFileOf16BitRecordsIsRefusedWithTheCommandThatConvertsIt) {
    Bench bench(Link::Network);
    bench.path = bench.Dir().WriteFile("app.S19", "S0030000FC\r\nS10510000102E7\r\nS9031000EC\r\n");
    const std::string converted = (bench.Dir().Path() / "app32.S19").string();
    for (const bool json : {false, true}) {
        const ProcessResult result =
            bench.Upload(json ? With(bench.LinkArgs(), {"--json"}) : bench.LinkArgs());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.out.find("Record #1 has bad format. The file"), std::string::npos)
            << result.out;
        // Compared in full, as the user is meant to copy the command. The suggested name is the
        // file's own with "32" before the extension, in the same folder, and the hint is the same
        // with and without --json.
        EXPECT_EQ(result.err, "quelvar-cli: line 2: record type S1 is not accepted (only S0, S3, "
                              "S5 and S7 are): the file must use 32-bit addresses; quelvar-cli "
                              "convert " +
                                  bench.path + " -o " + converted +
                                  " writes a file of 32-bit records\n");
        EXPECT_TRUE(bench.FlashedImage().IsEmpty());
    }
}

TEST(CliUploadHintTest, APortAnotherProgramHoldsIsNamedBusy) {
    Bench bench(Link::Serial);
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_CLOEXEC
    // keeps the descriptor out of the child, which would otherwise inherit the very open file that
    // holds the lock.
    const int holder = ::open(bench.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file, so the child's own open of the same device conflicts with it
    // even though both run as the same user. LOCK_NB makes a lock that is already taken fail the
    // test instead of blocking it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // The holder is closed after this call, so the lock stands for the whole run.
    const ProcessResult result = bench.Upload();
    ::close(holder);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error: Bootloader hook wait error: Can not open port COM1..."),
              std::string::npos)
        << result.out;
    ExpectOneLine(result.err);
    // The expected reason is taken from strerror, so the test follows the C library's wording.
    EXPECT_NE(result.err.find(std::strerror(EBUSY)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("another program holds the port"), std::string::npos);
}

TEST(CliUploadHintTest, AComNameThatStandsForNoDeviceSaysSo) {
    // COM20 is the highest number the command line accepts, so it gets past the parser, and few
    // machines have a device for it. An empty result means no device was found.
    if (!ResolveComPort(20).empty())
        GTEST_SKIP() << "this machine has a COM20";
    test::TempDir dir;
    const ProcessResult result = test::RunProcess(
        {QUELVAR_CLI_PATH, "upload", "--com", "20", (dir.Path() / "app.S19").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Can not open port COM20..."), std::string::npos);
    ExpectOneLine(result.err);
    EXPECT_NE(result.err.find("no serial device stands for COM20"), std::string::npos)
        << result.err;
}

// Changing to another user needs root, and setpriv does the change. Where one of them is missing,
// the tests that depend on it are skipped, not failed.
bool CanPlayAnUnprivilegedUser() {
    return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    // setpriv drops to the user and group 65534 and then runs the rest of the command in its own
    // place, so the process id stays the same. Clearing the extra groups matters: a group kept
    // from root could still give access to the port.
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

TEST(CliUploadHintTest, APortWithoutAccessPointsToTheDialoutGroup) {
    if (!CanPlayAnUnprivilegedUser())
        GTEST_SKIP() << "needs root and setpriv to play a user without access to the port";
    Bench bench(Link::Serial); // the slave belongs to root, mode 0620
    // The whole command runs as the other user, so the refusal comes from the system's own check
    // of the device's mode.
    const ProcessResult result = test::RunProcess(AsNobody(bench.Command(bench.LinkArgs())));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error: Bootloader hook wait error: Can not open port COM1..."),
              std::string::npos)
        << result.out;
    ExpectOneLine(result.err);
    EXPECT_NE(result.err.find(std::strerror(EACCES)), std::string::npos) << result.err;
    // The group is named in the hint because membership in it is the usual way to get access to
    // serial ports on Linux.
    EXPECT_NE(result.err.find("dialout"), std::string::npos) << result.err;
}

// Exclusive access as a user without privileges sees it: the holder is a program of the
// same user that opened the port with no lock of any kind, as a shell's `exec 3<>` does.
TEST(CliUploadHintTest, APortThatAnotherProgramHasOpenIsRefusedByNameUntilItGoes) {
    if (!CanPlayAnUnprivilegedUser())
        GTEST_SKIP() << "needs root and setpriv to play an unprivileged user";
    Bench bench(Link::Serial);
    // Open to all users, so that access rights cannot be the reason for the refusal below. What
    // remains is the other program.
    ASSERT_EQ(::chmod(bench.SlavePath().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(bench.Dir().Path().c_str(), 0755), 0); // the firmware file, for the user
    // The argument after the script becomes the shell's $0, so the path needs no quoting inside
    // the script. The first `exec` opens the port as descriptor 3, and the second turns the shell
    // into sleep, which keeps both the descriptor and the process id. The pointer lets the test
    // end the holder before the bench goes.
    auto holder = std::make_unique<test::BackgroundProcess>(
        AsNobody({"/bin/sh", "-c", "exec 3<>\"$0\"; exec sleep 60", bench.SlavePath()}),
        (bench.Dir().Path() / "holder.log").string());
    // Once the process is called sleep, the shell has already opened the port. Starting the upload
    // earlier could find the port still free.
    ASSERT_TRUE(holder->WaitForCommand("sleep", 5000)) << holder->Log();

    ProcessResult result = test::RunProcess(AsNobody(bench.Command(bench.LinkArgs())));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error: Bootloader hook wait error: Can not open port COM1..."),
              std::string::npos)
        << result.out;
    ExpectOneLine(result.err);
    // setpriv, the shell and sleep follow one another in a single process, so the id the test
    // knows is also the one the program must find.
    EXPECT_NE(result.err.find("another program holds the port: sleep (pid " +
                              std::to_string(holder->Pid()) + ")"),
              std::string::npos)
        << result.err;
    // The refusal comes before anything is sent, so the module has seen no request from this run.
    EXPECT_EQ(bench.RequestCount(), 0u);

    // Ends the holder, and its descriptor closes with it. The same command then has to succeed,
    // which shows that the holder was the cause and that the refused run left nothing behind.
    holder.reset();
    result = test::RunProcess(AsNobody(bench.Command(bench.LinkArgs())));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
}

TEST(CliUploadHintTest, ALocalPortHeldByAnotherProgramIsNamedAfterTheSocketError) {
    Bench bench(Link::Network);
    // Bound to all addresses on the port the program is told to use, so its own bind fails
    // whichever address it picks. The object has to live until the run is over.
    const test::UdpTestClient holder("0.0.0.0", bench.localPort);
    const ProcessResult result = bench.Upload();
    EXPECT_EQ(result.exitCode, 1);
    // The run's own text says no more than "Socket error"; which port and why is left to the hint.
    EXPECT_TRUE(HumanLines(result.out).back() == "Error: Link test error: Socket error")
        << result.out;
    ExpectOneLine(result.err);
    EXPECT_NE(result.err.find("UDP port " + std::to_string(bench.localPort) +
                              " is held by another program"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(bench.RequestCount(), 0u);
}

// The window's blank address field reads 0.0.0.0, which no socket can send to.
TEST(CliUploadHintTest, AnAddressOfZeroesIsNamedAsNoModulesAddress) {
    Bench bench(Link::Network);
    const ProcessResult result = bench.Upload(bench.LinkArgs("0.0.0.0"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(HumanLines(result.out).back() == "Error: Link test error: Socket error")
        << result.out;
    // The run's own error is the same as for a port that is taken, so the hint is what tells the
    // two cases apart.
    EXPECT_EQ(result.err, "quelvar-cli: 0.0.0.0 is not the address of a module: enter the "
                          "module's own IP address\n");
    EXPECT_EQ(bench.RequestCount(), 0u);
}

// The socket layer is asked before a network upload starts; without it nothing is sent.
TEST(CliUploadSocketLayerTest, WithoutItANetworkUploadSaysSoAndExitsOne) {
    // Set up by hand instead of with a Bench, since the command is called inside the test's own
    // process. That is what lets the test hand in its own answer for the socket layer.
    modulesim::UdpModuleConfig config;
    config.module.flashDelayMs = test::kModuleFlashDelayMs;
    modulesim::UdpModule module(config);
    std::string error;
    ASSERT_TRUE(module.Start(error)) << error;
    test::TempDir dir;
    cli::UploadOptions options;
    options.path = dir.WriteFile("app.S19", kFileText);
    options.link = Link::Network;
    options.address = "127.0.0.1";
    options.network = test::FastNetworkSettings(module.GetPort(), test::kAnsweredStepTimeoutMs);

    // Runs the command once with the given answer and returns its exit code, with both streams
    // read back into strings.
    const auto run = [&options](bool usable, std::string& out, std::string& err) {
        const auto read = [](std::FILE* file) {
            // After the writing, the position in the file is the length of the text, so it has to
            // be taken before the rewind. The final resize keeps just what was really read; an
            // empty file gives an empty string.
            std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
            std::rewind(file);
            text.resize(std::fread(text.data(), 1, text.size(), file));
            return text;
        };
        // A temporary file from tmpfile disappears when it is closed, and the pointer closes it on
        // each way out.
        const std::unique_ptr<std::FILE, decltype(&std::fclose)> outFile(std::tmpfile(),
                                                                         &std::fclose);
        const std::unique_ptr<std::FILE, decltype(&std::fclose)> errFile(std::tmpfile(),
                                                                         &std::fclose);
        int asked = 0;
        const int exitCode = cli::RunUploadCommand(options, outFile.get(), errFile.get(), [&] {
            ++asked;
            return usable;
        });
        // The question is put exactly once in either case, so a usable layer is not asked about
        // again in the middle of a run.
        EXPECT_EQ(asked, 1);
        out = read(outFile.get());
        err = read(errFile.get());
        return exitCode;
    };

    std::string out;
    std::string err;
    // The output is empty, without even the list of steps, so the question comes before the run's
    // first event.
    EXPECT_EQ(run(false, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "quelvar-cli: the socket layer cannot be used (no network socket can be made): "
                   "no upload over the network is possible\n");
    EXPECT_EQ(module.GetRequestCount(), 0u);

    // The same options and the same module now work, so the answer alone stopped the first run.
    EXPECT_EQ(run(true, out, err), 0) << out << err;
    EXPECT_EQ(HumanLines(out), SuccessLines(Link::Network));
}

TEST(CliUploadHintTest, PortElevenWithoutThePrivilegePointsToCapNetBindService) {
    if (!CanPlayAnUnprivilegedUser())
        GTEST_SKIP() << "needs root and setpriv to play an unprivileged user";
    // The kernel's limit below which a port needs a privilege. If the file cannot be opened, the
    // read leaves the variable alone and the usual 1024 stays.
    std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int firstUnprivileged = 1024;
    start >> firstUnprivileged;
    if (firstUnprivileged <= 11)
        GTEST_SKIP() << "port 11 is not privileged on this machine";
    Bench bench(Link::Network);
    // Takes the place of the free port chosen by the bench; LinkArgs reads the member when it is
    // called in the loop.
    bench.localPort = 11;
    for (const bool json : {false, true}) {
        std::vector<std::string> args = bench.LinkArgs();
        if (json)
            args.push_back("--json");
        const ProcessResult result = test::RunProcess(AsNobody(bench.Command(args)));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.out.find(json ? R"("caption":"Link test error","text":"Socket error")"
                                       : "Error: Link test error: Socket error"),
                  std::string::npos)
            << result.out;
        // The advice belongs to standard error in both forms of output.
        EXPECT_EQ(result.out.find("cap_net_bind_service"), std::string::npos);
        ExpectOneLine(result.err);
        EXPECT_NE(result.err.find("UDP port 11"), std::string::npos) << result.err;
        // The path of the program is joined to the text when the test is compiled, so the hint
        // must name the very file that was started.
        EXPECT_NE(result.err.find("sudo setcap cap_net_bind_service=+ep " QUELVAR_CLI_PATH),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(bench.RequestCount(), 0u);
}

TEST(CliUploadTerminalTest, AProgressBarOnATerminalAndNothingOfItInTheOutput) {
    // A flash delay long enough for the busy indicator to move.
    Bench bench(Link::Network, {}, 400);
    const test::TerminalRunResult result =
        test::RunWithTerminalStderr(bench.Command(bench.LinkArgs()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(HumanLines(result.out), SuccessLines(Link::Network)) << "stdout stays plain";
    const std::string& bar = result.terminal;
    // The first state of the bar: nothing sent yet, out of the 5 records of the file.
    EXPECT_NE(bar.find("Send firmware... [------------------------] 0/5 records"),
              std::string::npos)
        << bar;
    // The busy indicator, drawn at the start of the wait and moved while it lasts.
    EXPECT_NE(bar.find("Flash firmware and restart... [<=>                     ]"),
              std::string::npos)
        << bar;
    // The same indicator one cell further right. Seeing both states proves that it is redrawn
    // during the wait and not just drawn once.
    EXPECT_NE(bar.find("Flash firmware and restart... [ <=>                    ]"),
              std::string::npos)
        << bar;
    // A carriage return followed by the sequence that clears to the end of the line, so the
    // shell's next prompt starts on an empty line.
    EXPECT_TRUE(bar.ends_with("\r\033[K")) << "the bar is taken off at the end";
    // The terminal is raw and passes the bytes on as they were written, so a line feed here could
    // come from the program alone.
    EXPECT_EQ(bar.find('\n'), std::string::npos) << "the bar stays on one line";
}

// Files of other formats, made by the binutils from the same random bytes, and what objcopy
// reads in each: the module's image must equal it.
enum class SourceFormat { IntelHex, Elf, Binary };

struct ConvertedCase {
    SourceFormat format;
    Link link;
};

std::string Run(const std::string& command) {
    // The command goes through a shell, so callers quote the paths and can chain `cd` with the
    // next program. A failure is reported with the command, and the test goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return command;
}

// Writes the firmware of `format` into `dir`: two runs of data for Intel HEX (at 0x08000000
// and 0x08010000, the second one not on a record's boundary), one for ELF (at 0x08000000,
// entry 0x08000101) and a raw binary image. Returns its path and, in `srecText`, the
// S-records objcopy writes of it.
std::string MakeSource(const test::TempDir& dir, SourceFormat format, std::string& srecText) {
    const std::string dirPath = dir.Path().string();
    const std::string bin = dir.WriteFile("image.bin", test::RandomBytes(40000, 7));
    const std::string srec = dirPath + "/expected.S19";
    std::string source;
    switch (format) {
    case SourceFormat::IntelHex: {
        const std::string second = dir.WriteFile("second.bin", test::RandomBytes(777, 8));
        // 40000 bytes are 9C40 in hex, so this part ends before 0x08009C40, well below the second
        // one at 0x08010003. The gap between them has to survive the conversion.
        Run("objcopy -I binary -O ihex --change-addresses 0x08000000 '" + bin + "' '" + dirPath +
            "/first.hex'");
        Run("objcopy -I binary -O ihex --change-addresses 0x08010003 --set-start 0x00000101 '" +
            second + "' '" + dirPath + "/second.hex'");
        // One file of both: the first one without its start address and end-of-file
        // records, which end objcopy's files.
        std::string first = test::ReadWholeFile(dir.Path() / "first.hex");
        // Removes all from the start address record on: 4 bytes of data, address 0000, type 05. A
        // colon begins a record and does not occur within one, so data bytes cannot match. Left in
        // place, the end-of-file record would end the reading before the second part.
        first.erase(first.find(":04000005"));
        source = dir.WriteFile("app.hex", first + test::ReadWholeFile(dir.Path() / "second.hex"));
        // The reference is made from the joined file, the same one the program gets. S3 records
        // are forced, as objcopy would pick a shorter address form where one fits and the module
        // takes 32-bit addresses.
        Run("objcopy -I ihex -O srec --srec-forceS3 '" + source + "' '" + srec + "'");
        break;
    }
    case SourceFormat::Elf:
        dir.WriteFile("link.ld", "SECTIONS { . = 0x08000000; .data : { *(.data) } }\n");
        source = dirPath + "/app.elf";
        // The linker script puts the image, taken in as plain data, at 0x08000000. The names in
        // the command are relative, so it first changes into the folder.
        Run("cd '" + dirPath +
            "' && ld -m elf_i386 --oformat elf32-i386 -T link.ld -e 0x08000101 -b binary "
            "image.bin -o app.elf");
        Run("objcopy -O srec --srec-forceS3 '" + source + "' '" + srec + "'");
        break;
    case SourceFormat::Binary:
        source = bin;
        // A raw image has no address of its own, so objcopy is told the base here. The upload has
        // to be given the same value with --base, or the two images would differ.
        Run("objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x08000000 '" + bin +
            "' '" + srec + "'");
        break;
    }
    srecText = test::ReadWholeFile(srec);
    return source;
}

class CliConvertedUploadTest : public testing::TestWithParam<ConvertedCase> {};

TEST_P(CliConvertedUploadTest, LoadsTheImageObjcopyReadsAndSaysWhatWasConverted) {
    const ConvertedCase& c = GetParam();
    Bench bench(c.link);
    std::string srecText;
    bench.path = MakeSource(bench.Dir(), c.format, srecText);
    std::vector<std::string> args = bench.LinkArgs();
    // The base matches the one in MakeSource. The other two formats carry their addresses and need
    // no option.
    if (c.format == SourceFormat::Binary)
        args = With(args, {"--base", "0x08000000"});
    const ProcessResult result = bench.Upload(With(args, {"--json"}));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The program converted the file by itself, and objcopy made the reference from the same
    // source; the module must end up with the same bytes at the same addresses.
    EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(srecText));

    // The records: the header, the data records of up to 32 bytes, a count record, the end.
    const std::size_t dataRecords =
        c.format == SourceFormat::IntelHex ? 40000 / 32 + (777 + 31) / 32 : 40000 / 32;
    const char* name = c.format == SourceFormat::IntelHex ? "Intel HEX"
                       : c.format == SourceFormat::Elf    ? "ELF"
                                                          : "raw binary";
    const char* key = c.format == SourceFormat::IntelHex ? "ihex"
                      : c.format == SourceFormat::Elf    ? "elf"
                                                         : "binary";
    const std::vector<std::string> events = JsonEvents(result.out);
    // More than a thousand records: the count's thousands are set apart.
    const std::string count = std::to_string(dataRecords + 3);
    const std::string converted = "log Local firmware check -> converted from " +
                                  std::string(name) + ": " + count.substr(0, 1) + "," +
                                  count.substr(1) + " records";
    const auto at = std::find(events.begin(), events.end(), converted);
    // The test stops here if the line is missing, since the next check steps on from it.
    ASSERT_NE(at, events.end()) << result.out;
    // The conversion is reported before the check counts as done, so the two events right after it
    // are the usual end of that step.
    EXPECT_EQ(
        std::vector<std::string>(std::next(at), std::next(at, 3)),
        (std::vector<std::string>{"step Local check done", "log Local firmware check -> OK"}));
    // The format named is that of the source file, not of the S-records made from it.
    EXPECT_EQ(events.back(), "result 0, format " + std::string(key));
    // The network adds one request for the link test, 1279 for Intel HEX. The serial link waits
    // for the module's hook instead and sends nothing for that step, so it stays at 1278.
    EXPECT_EQ(bench.RequestCount(), dataRecords + 3 + (c.link == Link::Network ? 1 : 0))
        << "the link test, then every record";
}

INSTANTIATE_TEST_SUITE_P(Formats, CliConvertedUploadTest,
                         testing::Values(ConvertedCase{SourceFormat::IntelHex, Link::Network},
                                         ConvertedCase{SourceFormat::IntelHex, Link::Serial},
                                         ConvertedCase{SourceFormat::Elf, Link::Network},
                                         ConvertedCase{SourceFormat::Elf, Link::Serial},
                                         ConvertedCase{SourceFormat::Binary, Link::Network},
                                         ConvertedCase{SourceFormat::Binary, Link::Serial}),
                         [](const testing::TestParamInfo<ConvertedCase>& info) {
                             const char* format =
                                 info.param.format == SourceFormat::IntelHex ? "IntelHex"
                                 : info.param.format == SourceFormat::Elf    ? "Elf"
                                                                             : "Binary";
                             return std::string(format) +
                                    (info.param.link == Link::Network ? "Network" : "Serial");
                         });

TEST(CliConvertedUploadTest, ABinaryImageWithoutItsBaseTouchesNoModule) {
    Bench bench(Link::Network);
    bench.path = bench.Dir().WriteFile("app.bin", test::RandomBytes(300, 9));
    // No --base is given. The link test comes before the check of the file, so the module does
    // answer once, but the run ends there: it is neither erased nor sent a record.
    const ProcessResult result = bench.Upload();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("quelvar-cli: raw binary file: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--base ADDR"), std::string::npos) << result.err;
    EXPECT_EQ(bench.RequestCount(), 1u) << "the link test only";
}

} // namespace
} // namespace quelvar

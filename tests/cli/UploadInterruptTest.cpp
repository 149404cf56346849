// quelvar-cli upload interrupted as a user's Ctrl-C (SIGINT) or a service manager's SIGTERM
// does it, as a separate process against the substitute module on loopback UDP and on a
// pseudo-terminal: the run stops, lets go of its port and lock file, says where it stopped
// and what that left the module doing, and exits with 130. The signal is sent once the
// program has shown that it is where the row wants it, never after a guessed time.

#include "ChildProcess.h"
#include "FastSettings.h"
#include "FaultList.h"
#include "JsonLine.h"
#include "LockFiles.h"
#include "ObjcopyImage.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "upload/UploadHost.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using Link = UploadLink;

// Twenty data records: with each reply 100 ms late, the sending lasts seconds, and a signal
// sent once the module has taken record #3 comes while records are still being sent.
const std::string kFileText = test::MakeFirmwareText(20);
constexpr auto kWaitForProgram = 10s;

const char* const kNotToldToFlash =
    "the end record was not sent, so the module was not told to flash (it flashes its buffer "
    "only once it has the end record)";
const char* const kMayStillBeFlashing =
    "the end record was sent, so the module may still be flashing; let it finish before you "
    "reset it or load again";

enum class Stage {
    Sending,      // signalled while the records are being sent
    FlashingWait, // signalled while the program waits for the module's flashing report
};

struct Row {
    const char* name;
    Link link;
    bool json;
    int signal;
    Stage stage;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The substitute module on either link, the firmware file, and the command line to reach
// them. A module that must still be flashing when the program is signalled reports ten
// seconds late; otherwise it answers each record 100 ms late.
class Bench {
public:
    Bench(Link link, Stage stage) : m_link(link) {
        const unsigned flashDelayMs = test::kModuleFlashDelayMs;
        const std::vector<std::string> faults = {stage == Stage::Sending ? "record:late:100"
                                                                         : "flash:late:10000"};
        std::string error;
        if (link == Link::Network) {
            modulesim::UdpModuleConfig config;
            config.module.flashDelayMs = flashDelayMs;
            config.module.faults = test::ParseFaults(faults);
            m_udp = std::make_unique<modulesim::UdpModule>(config);
            EXPECT_TRUE(m_udp->Start(error)) << error;
            m_localPort = test::FreeUdpPort();
        } else {
            modulesim::SerialModuleConfig config;
            config.hookIntervalMs = 20;
            config.module.flashDelayMs = flashDelayMs;
            config.module.faults = test::ParseFaults(faults);
            m_serial = std::make_unique<modulesim::SerialModule>(config);
            EXPECT_TRUE(m_serial->Start(error)) << error;
        }
        m_path = m_dir.WriteFile("app.S19", kFileText);
    }

    std::vector<std::string> Command(bool json) const {
        std::vector<std::string> argv = {QUELVAR_CLI_PATH, "upload"};
        if (m_link == Link::Network)
            argv.insert(argv.end(),
                        {"--ip", "127.0.0.1", "--local-port", std::to_string(m_localPort),
                         "--remote-port", std::to_string(m_udp->GetPort())});
        else
            argv.insert(argv.end(), {"--device", SlavePath(), "--hook-timeout-ms", "2000"});
        argv.insert(argv.end(), {"--link-test-timeout-ms", "2000", "--erase-timeout-ms", "2000",
                                 "--record-timeout-ms", "2000", "--flash-timeout-ms", "20000"});
        if (json)
            argv.push_back("--json");
        argv.push_back(m_path);
        return argv;
    }

    std::string SlavePath() const { return m_serial ? m_serial->GetSlavePath() : ""; }
    bool WaitForRequests(std::size_t count) const {
        return m_udp ? m_udp->WaitForRequests(count, kWaitForProgram)
                     : m_serial->WaitForRequests(count, kWaitForProgram);
    }
    std::size_t FlashReportCount() const {
        return m_udp ? m_udp->GetFlashReportCount() : m_serial->GetFlashReportCount();
    }
    modulesim::ModuleImage FlashedImage() const {
        return m_udp ? m_udp->GetFlashedImage() : m_serial->GetFlashedImage();
    }
    // The serial module ready for the next upload, as after its reset button: replies and
    // reports still due dropped, no reply late, the bootloader hooking again; and flashing
    // at once.
    void ResetModule() {
        EXPECT_TRUE(m_serial->SetFaults({}));
        EXPECT_TRUE(m_serial->Reset());
    }

private:
    Link m_link;
    test::TempDir m_dir;
    std::string m_path;
    std::uint16_t m_localPort = 0;
    std::unique_ptr<modulesim::UdpModule> m_udp;
    std::unique_ptr<modulesim::SerialModule> m_serial;
};

// The lines of a text, each log line's stamp written "<stamp>".
std::vector<std::string> Lines(const std::string& out) {
    static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} : )");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        lines.push_back(std::regex_replace(out.substr(start, end - start), stamp, "<stamp>",
                                           std::regex_constants::format_first_only));
        start = end + 1;
    }
    return lines;
}

// The last `count` items of `items`.
template <typename Item> std::vector<Item> Last(const std::vector<Item>& items, std::size_t count) {
    return {items.end() - static_cast<std::ptrdiff_t>(std::min(count, items.size())), items.end()};
}

// A --json run's events, each as its members by name, the log lines' stamps written
// "<stamp>"; each line checked to be a JSON object.
std::vector<std::map<std::string, std::string>> Events(const std::string& out) {
    static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} : )");
    std::vector<std::map<std::string, std::string>> events;
    for (const std::string& line : Lines(out)) {
        std::string error;
        const std::optional<nlohmann::json> object = test::ParseJsonObjectLine(line, error);
        if (!object) {
            ADD_FAILURE() << "not JSON (" << error << "): " << line;
            continue;
        }
        std::map<std::string, std::string> members;
        for (const auto& [name, value] : object->items()) {
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            members[name] = name == "line" ? std::regex_replace(text, stamp, "<stamp>") : text;
        }
        events.push_back(members);
    }
    return events;
}

class UploadInterruptTest : public testing::TestWithParam<Row> {};

TEST_P(UploadInterruptTest, StopsLetsGoOfThePortSaysWhereAndExitsWith130) {
    const Row& row = GetParam();
    const bool sending = row.stage == Stage::Sending;
    Bench bench(row.link, row.stage);
    test::RunningProcess upload(bench.Command(row.json));

    // Where the row wants the program when the signal comes.
    if (sending) {
        // Under way: the status of the sending shown, the module past record #3 (the
        // network counts the link test as a request too) and more to come.
        const std::string status =
            row.json ? R"("text":"Send firmware...")" : "Status: Send firmware...";
        ASSERT_TRUE(upload.WaitForOutput(status, kWaitForProgram)) << upload.Out();
        if (row.json) {
            ASSERT_TRUE(upload.WaitForOutput(R"("op":"pos","value":3)", kWaitForProgram))
                << upload.Out();
        }
        ASSERT_TRUE(bench.WaitForRequests(row.link == Link::Network ? 5 : 4));
    } else {
        const std::string status =
            row.link == Link::Network ? "Flash firmware and restart..." : "Flash firmware...";
        ASSERT_TRUE(upload.WaitForOutput(status, kWaitForProgram)) << upload.Out();
    }
    const std::string lockFile = test::LockFilePath(bench.SlavePath());
    if (row.link == Link::Serial) {
        std::ifstream lock(lockFile);
        std::string text((std::istreambuf_iterator<char>(lock)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, test::LockFileText(upload.Pid())) << "the run holds the port's lock file";
    }
    upload.Signal(row.signal);
    const test::ProcessResult result = upload.Finish();

    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    const std::string stepLabel = sending ? "Received" : "Flashed";
    const std::string logLine =
        sending ? "Firmware sending -> Cancelled" : "Firmware flashing -> Cancelled";
    if (row.json) {
        const std::vector<std::map<std::string, std::string>> expected = {
            {{"event", "status"}, {"text", "Firmware loading cancelled..."}},
            {{"event", "log"}, {"line", "<stamp>" + logLine}, {"text", logLine}},
            {{"event", "log"},
             {"line", "<stamp>Firmware loading cancelled"},
             {"text", "Firmware loading cancelled"}},
            {{"event", "unlock"}},
            {{"event", "result"},
             {"code", "130"},
             {"format", "srec"},
             {"step", stepLabel},
             {"cancelled", sending ? "module not told to flash" : "module may still be flashing"}},
        };
        EXPECT_EQ(Last(Events(result.out), expected.size()), expected) << result.out;
    } else {
        const std::vector<std::string> expected = {"Status: Firmware loading cancelled...",
                                                   "<stamp>" + logLine,
                                                   "<stamp>Firmware loading cancelled"};
        EXPECT_EQ(Last(Lines(result.out), expected.size()), expected) << result.out;
    }
    const std::string where = sending ? "while sending the firmware (step Received): "
                                      : "while waiting for the module's flashing report (step "
                                        "Flashed): ";
    EXPECT_EQ(result.err, "quelvar-cli: the upload was cancelled " + where +
                              (sending ? kNotToldToFlash : kMayStillBeFlashing) + "\n");

    // Sending: the module never got the end record; flashing: the program did not wait.
    EXPECT_EQ(bench.FlashReportCount(), 0u);

    if (row.link == Link::Serial) {
        EXPECT_EQ(::access(lockFile.c_str(), F_OK), -1) << "the lock file is gone";
        // The port is free for the next upload at once.
        bench.ResetModule();
        const test::ProcessResult again = test::RunProcess(bench.Command(false));
        EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_EQ(bench.FlashedImage(), test::ObjcopyImage(kFileText));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, UploadInterruptTest,
    testing::Values(
        Row{"SerialConsoleSigintWhileSending", Link::Serial, false, SIGINT, Stage::Sending},
        Row{"NetworkJsonSigintWhileSending", Link::Network, true, SIGINT, Stage::Sending},
        Row{"SerialJsonSigintWhileFlashing", Link::Serial, true, SIGINT, Stage::FlashingWait},
        Row{"NetworkConsoleSigtermWhileFlashing", Link::Network, false, SIGTERM,
            Stage::FlashingWait}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelvar

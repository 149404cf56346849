// Whole uploads while something goes wrong on the link: the module stops answering, the
// serial device goes away, strangers flood the socket, replies come oversized, empty or as
// line noise. Each run must end in its step's failure report (or, where the module still
// answers, in success), no later than the step's time-out and a margin, without spinning
// while it waits, and without leaving a descriptor, a thread or a lock file behind.

#include "DatagramFlood.h"
#include "ExpectedFailures.h"
#include "ObjcopyImage.h"
#include "ProcessUsage.h"
#include "PtyPeer.h"
#include "SRecordText.h"
#include "ScenarioRig.h"
#include "UploadTraces.h"
#include "upload/SerialUpload.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using test::ExpectedFailure;
using test::Link;
using test::ScenarioRig;
using test::WatchedRun;

// A step that must wait for its time-out waits this long; one that must fail at once has
// this much longer, so that waiting for it shows. A fault at the hook or at the flash report
// comes late: the module announces itself and reports on its own, and what it sends while
// the loader has the port or socket closed is lost, as it should be, however loaded the
// machine is.
constexpr unsigned kWaitedTimeoutMs = 600;
constexpr unsigned kLongTimeoutMs = 5000;
// What a loaded machine may add to a run before its outcome is shown.
constexpr auto kMargin = 3000ms;
// The CPU time a run may take: a run of five records takes a few milliseconds of it, ten
// times that under a sanitizer, while a wait that spins through a time-out takes hundreds
// even when a loaded machine gives it a fraction of a core.
constexpr auto kMostCpu = 250ms;

enum class Ends {
    AtTheTimeOut, // the failing step waited for its whole time-out
    AtOnce,       // long before the step's time-out
};

enum class Disturbance {
    None,
    Flood,          // strangers' datagrams at the loader's port during the whole run
    UnplugAtStatus, // the module goes away when the status line shows `status`
    // ... and another module is plugged in under the same name at once
    ReplaceAtStatus,
};

struct Scenario {
    const char* name;
    Link link;
    std::vector<std::string> faults = {}; // as quelvar-module-sim --fault takes them
    Disturbance disturbance = Disturbance::None;
    std::string status = {};                    // for UnplugAtStatus, ReplaceAtStatus
    std::optional<UploadStep> failingStep = {}; // none: the run succeeds
    std::size_t sent = 0;                       // records acknowledged before a sending failure
    ExpectedFailure failure = {};
    Ends ends = Ends::AtOnce;
    CauseKind cause = CauseKind::None;
};

void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.name;
}

class FaultScenarioTest : public testing::TestWithParam<Scenario> {};

TEST_P(FaultScenarioTest, EndsInTheStepsReportInTimeWithoutSpinningOrLeaking) {
    const Scenario& s = GetParam();
    const test::HeldResources held;
    {
        const unsigned timeoutMs = s.ends == Ends::AtTheTimeOut ? kWaitedTimeoutMs : kLongTimeoutMs;
        ScenarioRig rig(s.link, s.faults, timeoutMs);
        if (s.disturbance == Disturbance::UnplugAtStatus)
            rig.host.onStatus[s.status] = [&rig] { rig.Unplug(); };
        if (s.disturbance == Disturbance::ReplaceAtStatus)
            rig.host.onStatus[s.status] = [&rig] { rig.ReplaceUnderTheSameName(); };
        std::optional<test::DatagramFlood> flood;
        if (s.disturbance == Disturbance::Flood) {
            flood.emplace(rig.network.localPort, rig.ModulePort());
            ASSERT_TRUE(flood->IsRunning());
        }

        const WatchedRun run = rig.Run();
        const std::size_t flooded = flood ? flood->Sent() : 0;
        flood.reset();

        if (s.failingStep) {
            EXPECT_EQ(run.result, 1);
            EXPECT_EQ(rig.host.Trace(),
                      test::FailedRunTrace(s.link, *s.failingStep, s.failure,
                                           ScenarioRig::kRecordsAfterHeader, s.sent));
            ASSERT_EQ(rig.host.Outcomes().size(), 1u);
            const LinkCause& cause = rig.host.Outcomes()[0].cause;
            EXPECT_EQ(cause.kind, s.cause)
                << CauseKindName(cause.kind) << " " << cause.holder << cause.lockFile;
        } else {
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(rig.host.Trace(),
                      test::SuccessfulRunTrace(s.link, ScenarioRig::kRecordsAfterHeader));
            EXPECT_EQ(rig.FlashedImage(), test::ObjcopyImage(test::MakeFirmwareText(3)));
        }

        const auto timeout = std::chrono::milliseconds(timeoutMs);
        if (s.ends == Ends::AtTheTimeOut) {
            EXPECT_GE(run.elapsed, timeout);
            EXPECT_LE(run.elapsed, timeout + kMargin);
            // Sleeping through the wait, which is most of the run: the thread is seldom
            // found running or ready to run.
            EXPECT_LE(run.runningShare, 0.5) << "the wait spins (" << run.looks << " looks)";
        } else {
            EXPECT_LT(run.elapsed, timeout / 2);
        }
        EXPECT_LE(run.cpu, kMostCpu);
        EXPECT_FALSE(rig.HoldsLockFile()) << "the device's lock file is left behind";
        if (s.disturbance == Disturbance::ReplaceAtStatus) {
            EXPECT_EQ(rig.ReplacementRequestCount(), 0u) << "records sent to another module";
            EXPECT_FALSE(rig.ReplacementHookAnswered()) << "another module's hook answered";
        }
        RecordProperty("elapsed_ms", std::to_string(run.elapsed.count()));
        RecordProperty("cpu_ms", std::to_string(run.cpu.count()));
        RecordProperty("running_percent", std::to_string(static_cast<int>(100 * run.runningShare)));
        if (s.disturbance == Disturbance::Flood) {
            EXPECT_GT(flooded, 100u) << "the flood did not flow";
            RecordProperty("flood_datagrams", std::to_string(flooded));
        }
    }
    held.ExpectNoMoreThanAtStart();
}

const std::string kD2 = test::MakeDataRecord(16, 16, 1);
const std::string kPort = "Can not open port COM3...";
// 64 bytes of line noise: neither the hook, ACK nor NAK comes first.
const std::string kNoise = "noise:F0" + std::string(126, 'E');

ExpectedFailure NoResponseWhileSending() {
    return test::Sending("Firmware sending -> No response from module",
                         "No response from module during firmware sending", false);
}

ExpectedFailure NoResponseWhileErasing() {
    return test::Erase("No response from module",
                       "No response from module during flash buffer erase");
}

ExpectedFailure NoResponseWhileFlashing() {
    return test::Flashing("No response from module",
                          "No response from module during firmware flashing");
}

const ExpectedFailure kNoHook = {"Bootloader hook not received...",
                                 "Bootloader hook -> Bootloader hook not received...",
                                 "Bootloader hook wait error", "Bootloader hook not received..."};

std::vector<Scenario> NetworkScenarios() {
    return {
        {.name = "NetModuleFallsSilentAmidTheRecords",
         .link = Link::Network,
         .faults = {"3:silence"},
         .failingStep = STEP_SEND,
         .sent = 2,
         .failure = NoResponseWhileSending(),
         .ends = Ends::AtTheTimeOut,
         .cause = CauseKind::TimedOut},
        {.name = "NetFloodWhileTheModuleIsSilent",
         .link = Link::Network,
         .faults = {"erase:silence"},
         .disturbance = Disturbance::Flood,
         .failingStep = STEP_ERASE,
         .failure = NoResponseWhileErasing(),
         .ends = Ends::AtTheTimeOut,
         .cause = CauseKind::TimedOut},
        {.name = "NetFloodWhileTheModuleAnswersLate",
         .link = Link::Network,
         .faults = {"record:late:100", "erase:late:100"},
         .disturbance = Disturbance::Flood},
        {.name = "NetFloodOfAcksWhileTheModuleRefuses",
         .link = Link::Network,
         .faults = {"2:nak:W", "2:late:100"},
         .disturbance = Disturbance::Flood,
         .failingStep = STEP_SEND,
         .sent = 1,
         .failure = test::Sending("Firmware sending -> Can not write record #2 (" + kD2 +
                                      ") into flash buffer",
                                  "Can not write record #2 (" + kD2 + ") into flash buffer", true)},
        {.name = "NetOversizedReplyToARecord",
         .link = Link::Network,
         .faults = {"2:oversized:1500"},
         .failingStep = STEP_SEND,
         .sent = 1,
         .failure = NoResponseWhileSending(),
         .cause = CauseKind::Unexpected},
        {.name = "NetOversizedFlashReport",
         .link = Link::Network,
         .faults = {"flash:late:300", "flash:oversized"},
         .failingStep = STEP_FLASH,
         .failure = NoResponseWhileFlashing(),
         .cause = CauseKind::Unexpected},
        {.name = "NetEmptyReplyToTheLinkTest",
         .link = Link::Network,
         .faults = {"test:empty"},
         .failingStep = STEP_LINK,
         .failure = {"Network error...", "Link test -> Unknow error", "Unknown error",
                     "Unknown error during link test"}},
        {.name = "NetEmptyReplyToTheHeader",
         .link = Link::Network,
         .faults = {"erase:empty"},
         .failingStep = STEP_ERASE,
         .failure = test::UnknownErase()},
        {.name = "NetEmptyReplyToARecord",
         .link = Link::Network,
         .faults = {"1:empty"},
         .failingStep = STEP_SEND,
         .failure = test::UnknownSending(false)},
        {.name = "NetEmptyFlashReport",
         .link = Link::Network,
         .faults = {"flash:late:300", "flash:empty"},
         .failingStep = STEP_FLASH,
         .failure = test::Flashing("Firmware has not been flashed")},
    };
}

std::vector<Scenario> SerialScenarios() {
    return {
        {.name = "SerModuleFallsSilentAmidTheRecords",
         .link = Link::Serial,
         .faults = {"3:silence"},
         .failingStep = STEP_SEND,
         .sent = 2,
         .failure = NoResponseWhileSending(),
         .ends = Ends::AtTheTimeOut,
         .cause = CauseKind::TimedOut},
        {.name = "SerDeviceGoneAtTheHook",
         .link = Link::Serial,
         .faults = {"test:late:1000", "test:vanish"},
         .failingStep = STEP_LINK,
         .failure = kNoHook,
         .cause = CauseKind::DeviceGone},
        {.name = "SerDeviceGoneAtTheErase",
         .link = Link::Serial,
         .faults = {"erase:vanish"},
         .failingStep = STEP_ERASE,
         .failure = NoResponseWhileErasing(),
         .cause = CauseKind::DeviceGone},
        {.name = "SerDeviceGoneAmidTheRecords",
         .link = Link::Serial,
         .faults = {"3:vanish"},
         .failingStep = STEP_SEND,
         .sent = 2,
         .failure = NoResponseWhileSending(),
         .cause = CauseKind::DeviceGone},
        {.name = "SerDeviceGoneWhileFlashing",
         .link = Link::Serial,
         .faults = {"flash:late:300", "flash:vanish"},
         .failingStep = STEP_FLASH,
         .failure = NoResponseWhileFlashing(),
         .cause = CauseKind::DeviceGone},
        {.name = "SerUnpluggedBeforeTheRecords",
         .link = Link::Serial,
         .disturbance = Disturbance::UnplugAtStatus,
         .status = "Send firmware...",
         .failingStep = STEP_SEND,
         .failure = test::Sending("Firmware sending -> " + kPort, kPort, false),
         .cause = CauseKind::NoDevice},
        {.name = "SerUnpluggedBeforeTheFlashing",
         .link = Link::Serial,
         .disturbance = Disturbance::UnplugAtStatus,
         .status = "Flash firmware...",
         .failingStep = STEP_FLASH,
         .failure = test::Flashing(kPort),
         .cause = CauseKind::NoDevice},
        {.name = "SerAnotherModuleTakesTheNameBeforeTheRecords",
         .link = Link::Serial,
         .disturbance = Disturbance::ReplaceAtStatus,
         .status = "Send firmware...",
         .failingStep = STEP_SEND,
         .failure = test::Sending("Firmware sending -> " + kPort, kPort, false),
         .cause = CauseKind::NoDevice},
        {.name = "SerAnotherModuleTakesTheNameBeforeTheFlashing",
         .link = Link::Serial,
         .disturbance = Disturbance::ReplaceAtStatus,
         .status = "Flash firmware...",
         .failingStep = STEP_FLASH,
         .failure = test::Flashing(kPort),
         .cause = CauseKind::NoDevice},
        {.name = "SerNoiseForTheHeadersReply",
         .link = Link::Serial,
         .faults = {"erase:" + kNoise},
         .failingStep = STEP_ERASE,
         .failure = test::UnknownErase()},
        {.name = "SerNoiseForARecordsReply",
         .link = Link::Serial,
         .faults = {"2:" + kNoise},
         .failingStep = STEP_SEND,
         .sent = 1,
         .failure = test::UnknownSending(false)},
        {.name = "SerNoiseForTheFlashReport",
         .link = Link::Serial,
         .faults = {"flash:late:300", "flash:" + kNoise},
         .failingStep = STEP_FLASH,
         .failure = test::Flashing("Firmware has not been flashed")},
    };
}

const auto kScenarioName = [](const testing::TestParamInfo<Scenario>& info) {
    return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(Network, FaultScenarioTest, testing::ValuesIn(NetworkScenarios()),
                         kScenarioName);
INSTANTIATE_TEST_SUITE_P(Serial, FaultScenarioTest, testing::ValuesIn(SerialScenarios()),
                         kScenarioName);

// A line that carries nothing but noise, without a pause, from before the port is opened:
// the first byte is not the hook, and the wait ends there.
TEST(NoisyLineScenarioTest, NoHookIsReportedAtOnceWithoutSpinningOrLeaking) {
    const test::HeldResources held;
    {
        test::PtyPeer line;
        std::atomic<bool> stop{false};
        std::thread noise([&] {
            const std::string bytes("\xF0\x55\xAA\x00\xFF\x13\x11\x06\x15", 9);
            while (!stop) {
                line.WriteAvailable(bytes);
                std::this_thread::sleep_for(1ms);
            }
        });
        test::RecordingHost host;
        host.path = "/nonexistent/never-read.S19";
        host.comPortIndex = 2;
        SerialSettings settings;
        settings.hookTimeoutMs = kLongTimeoutMs;
        settings.resolveComPort = test::OnlyComPort(3, line.SlavePath());

        const auto start = std::chrono::steady_clock::now();
        SerialUploadProc(host, host.Logger(), settings);
        const int result = host.LastResult();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        stop = true;
        noise.join();

        EXPECT_EQ(result, 1);
        EXPECT_EQ(host.Trace(), test::FailedRunTrace(Link::Serial, STEP_LINK, kNoHook, 0));
        ASSERT_EQ(host.Outcomes().size(), 1u);
        EXPECT_EQ(host.Outcomes()[0].cause.kind, CauseKind::Unexpected);
        EXPECT_LT(elapsed, std::chrono::milliseconds(kLongTimeoutMs / 2));
    }
    held.ExpectNoMoreThanAtStart();
}

} // namespace
} // namespace quelvar

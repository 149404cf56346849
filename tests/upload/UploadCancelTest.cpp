// Whole uploads cancelled on request, network and serial, against the substitute module over
// real loopback sockets and real pseudo-terminals: a request found before an exchange stops
// the run there, one that comes while the run waits for the module ends the wait at once,
// and either way the run lets go of its port and reports where it stopped.

#include "ProcessUsage.h"
#include "ScenarioRig.h"
#include "UploadTraces.h"
#include "link/CancelRequest.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using test::Link;
using test::ScenarioRig;

// Every wait of these runs may last this long: a wait that a request ends early shows.
constexpr unsigned kStepTimeoutMs = 10000;
// A run whose wait a request ended is over long before that, however loaded the machine.
constexpr auto kCancelledWithin = 5000ms;
constexpr std::size_t kRecordsAfterHeader = ScenarioRig::kRecordsAfterHeader;

// When the test asks the run to cancel.
enum class When {
    Never,
    BeforeTheRun,
    AtStatus,       // as the status line shows `status`, right before the step's exchange
    AtPosition,     // as the bar moves for the `count`-th time during the sending
    ModuleReceived, // once the module has received `count` requests: its reply is pending
};

struct Row {
    const char* name;
    Link link;
    std::vector<std::string> faults;
    When when;
    std::string status = {};
    std::size_t count = 0;
    // The step the run stops at, and whether it was in its wait for the module then (its
    // status line shown) rather than before its exchange.
    UploadStep step = STEP_LINK;
    bool inTheWait = false;
    std::size_t acknowledged = 0; // records acknowledged before the run stopped in the sending
    bool endRecordSent = false;
    std::size_t requests = 0; // what the module has received in all
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// How the log names a step.
std::string LogName(Link link, UploadStep step) {
    switch (step) {
    case STEP_LINK:
        return link == Link::Network ? "Link test" : "Bootloader hook";
    case STEP_CHECK:
        return "Local firmware check";
    case STEP_ERASE:
        return "Flash buffer erase";
    case STEP_SEND:
        return "Firmware sending";
    case STEP_FLASH:
        return "Firmware flashing";
    }
    return "";
}

// The whole trace of a run cancelled as `row` says.
std::vector<std::string> CancelledRunTrace(const Row& row) {
    std::vector<std::string> trace =
        test::TraceUntil(row.link, row.step, kRecordsAfterHeader, row.acknowledged);
    // A step stopped before its exchange never showed its status; the sending shows its
    // status before the first record and looks at the request before each one.
    if (!row.inTheWait && row.step != STEP_SEND)
        trace.pop_back();
    if (row.step != STEP_SEND)
        trace.push_back("busy stop");
    trace.insert(trace.end(), {"status Firmware loading cancelled...",
                               "log " + LogName(row.link, row.step) + " -> Cancelled",
                               "log Firmware loading cancelled", "unlock"});
    return trace;
}

class UploadCancelTest : public testing::TestWithParam<Row> {};

TEST_P(UploadCancelTest, StopsAtTheStepLetsGoOfThePortAndSaysWhereItStopped) {
    const Row& row = GetParam();
    const test::HeldResources held;
    {
        ScenarioRig rig(row.link, row.faults, kStepTimeoutMs);
        CancelRequest cancel;
        rig.cancel = &cancel;
        switch (row.when) {
        case When::Never:
            break;
        case When::BeforeTheRun:
            cancel.Request();
            break;
        case When::AtStatus:
            rig.host.onStatus[row.status] = [&] { cancel.Request(); };
            break;
        case When::AtPosition:
            rig.host.onPos = [&, moves = std::size_t{0}](std::size_t) mutable {
                if (++moves == row.count)
                    cancel.Request();
            };
            break;
        case When::ModuleReceived:
            break;
        }
        std::thread watcher;
        if (row.when == When::ModuleReceived) {
            watcher = std::thread([&] {
                if (rig.WaitForRequests(row.count, 10s))
                    cancel.Request();
            });
        }
        const test::WatchedRun run = rig.Run();
        if (watcher.joinable())
            watcher.join();

        ASSERT_EQ(rig.host.Outcomes().size(), 1u);
        const UploadOutcome& outcome = rig.host.Outcomes()[0];
        if (row.when == When::Never) {
            EXPECT_TRUE(outcome.succeeded);
            EXPECT_EQ(outcome.cancelledStep, std::nullopt);
            EXPECT_EQ(rig.host.Trace(), test::SuccessfulRunTrace(row.link, kRecordsAfterHeader))
                << "a request that never comes changes nothing";
        } else {
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_EQ(outcome.failedStep, std::nullopt);
            EXPECT_EQ(outcome.cancelledStep, std::optional<UploadStep>(row.step));
            EXPECT_EQ(outcome.endRecordSent, row.endRecordSent);
            EXPECT_EQ(rig.host.Trace(), CancelledRunTrace(row));
            EXPECT_LT(run.elapsed, kCancelledWithin) << "the wait under way ended on the request";
            EXPECT_EQ(rig.RequestCount(), row.requests) << "nothing is sent after the request";
        }
        EXPECT_FALSE(rig.HoldsLockFile());
    }
    held.ExpectNoMoreThanAtStart();
}

// Requests are numbered as the module counts them: on the network the link test is one;
// on a serial line the hook is none, and the module counts frames.
INSTANTIATE_TEST_SUITE_P(
    Requests, UploadCancelTest,
    testing::Values(
        Row{.name = "NetNever", .link = Link::Network, .faults = {}, .when = When::Never},
        Row{.name = "SerNever", .link = Link::Serial, .faults = {}, .when = When::Never},
        Row{.name = "NetBeforeTheRun",
            .link = Link::Network,
            .faults = {},
            .when = When::BeforeTheRun,
            .step = STEP_LINK},
        Row{.name = "SerBeforeTheRun",
            .link = Link::Serial,
            .faults = {},
            .when = When::BeforeTheRun,
            .step = STEP_LINK},
        Row{.name = "SerInTheHookWait",
            .link = Link::Serial,
            .faults = {"test:silence"},
            .when = When::AtStatus,
            .status = "Wait for bootloader hook...",
            .step = STEP_LINK,
            .inTheWait = true},
        Row{.name = "NetBeforeTheErase",
            .link = Link::Network,
            .faults = {},
            .when = When::AtStatus,
            .status = "Check firmware file...",
            .step = STEP_ERASE,
            .requests = 1},
        Row{.name = "SerInTheEraseWait",
            .link = Link::Serial,
            .faults = {"erase:late:8000"},
            .when = When::ModuleReceived,
            .count = 1,
            .step = STEP_ERASE,
            .inTheWait = true,
            .requests = 1},
        Row{.name = "NetBeforeRecord3",
            .link = Link::Network,
            .faults = {},
            .when = When::AtPosition,
            .count = 2,
            .step = STEP_SEND,
            .acknowledged = 2,
            .requests = 4},
        Row{.name = "SerBeforeRecord3",
            .link = Link::Serial,
            .faults = {},
            .when = When::AtPosition,
            .count = 2,
            .step = STEP_SEND,
            .acknowledged = 2,
            .requests = 3},
        Row{.name = "NetInRecord3sWait",
            .link = Link::Network,
            .faults = {"3:late:8000"},
            .when = When::ModuleReceived,
            .count = 5,
            .step = STEP_SEND,
            .inTheWait = true,
            .acknowledged = 2,
            .requests = 5},
        Row{.name = "SerInTheEndRecordsWait",
            .link = Link::Serial,
            // The module takes the end record and flashes, but says nothing for seconds.
            .faults = {"5:silence", "flash:late:8000"},
            .when = When::ModuleReceived,
            .count = 6,
            .step = STEP_SEND,
            .inTheWait = true,
            .acknowledged = 4,
            .endRecordSent = true,
            .requests = 6},
        Row{.name = "NetBeforeTheFlashWait",
            .link = Link::Network,
            .faults = {},
            .when = When::AtPosition,
            .count = kRecordsAfterHeader,
            .step = STEP_FLASH,
            .endRecordSent = true,
            .requests = 7},
        Row{.name = "NetInTheFlashWait",
            .link = Link::Network,
            .faults = {"flash:late:8000"},
            .when = When::AtStatus,
            .status = "Flash firmware and restart...",
            .step = STEP_FLASH,
            .inTheWait = true,
            .endRecordSent = true,
            .requests = 7},
        Row{.name = "SerInTheFlashWait",
            .link = Link::Serial,
            .faults = {"flash:late:8000"},
            .when = When::AtStatus,
            .status = "Flash firmware...",
            .step = STEP_FLASH,
            .inTheWait = true,
            .endRecordSent = true,
            .requests = 6}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelvar

// libFuzzer target: whole upload runs against a hostile module whose every move comes from
// the fuzz input.
//
// Each input is one run of the real upload (UploadProc over a network or a serial link) with a
// recording host, short time-outs and a small valid firmware file (the header, two data
// records; the list then holds the count and end records too), written once at start-up.
// The module lives on its own thread for the run: a UDP socket on 127.0.0.1, or the far
// end of a pseudo-terminal that the run opens as COM1.
//
// Input layout:
//   byte 0, bit 0   the link: 0 UDP, 1 serial (the other bits are unused)
//   bytes 1..       the module's actions, one per event, as ModuleScript reads them
//                   (hostile/ModuleScript.h): over UDP an event is a datagram received; on
//                   the serial line an open of the port, or a frame (STX ... ETX) read.
//                   An action is nothing, ACK, NAK with or without a letter, any bytes
//                   (empty and oversized too), the hook byte, several actions, or
//                   vanishing; each may be delayed (a few ms, about the time-outs, or well
//                   beyond them) and repeated, and over UDP sent from another port or
//                   address, on the line written byte by byte. When the input runs out the
//                   module goes silent.
// A module that behaves, over UDP: 00 01 01 01 01 01 06 01 01 11 05 (ACK each request; the
// end record's ACK followed 5 ms later by the flashing report).
//
// Properties, checked after every run; a violation aborts with a message and the run's
// trace, so that libFuzzer keeps the input:
// - the run ends within the sum of the time-outs of the steps it started (RunBudgetMs)
//   plus kMarginMs, not counting the time it waited for a core (see kMarginMs);
// - it ends with the success report or with one step failure report of the link's
//   failure tables for this file, address and port, whole and in order, and its result
//   and outcome agree with that report (ReportRules::Check);
// - no file descriptor or thread is left behind: /proc/self/fd and /proc/self/task count
//   the same before the module is made and after it has been stopped and its thread
//   joined.
//
// With HOSTILE_MODULE_SHOW_RUNS set in the environment every run's time and trace are
// shown, to see what an input does when it is replayed.

#include "RecordingHost.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "firmware/RecordList.h"
#include "hostile/HostileSerialModule.h"
#include "hostile/HostileUdpModule.h"
#include "hostile/ModuleScript.h"
#include "hostile/ProcessCounts.h"
#include "hostile/RunBudget.h"
#include "hostile/RunChecks.h"
#include "hostile/RunClock.h"
#include "hostile/RunSetup.h"
#include "netlink/NetworkLink.h"
#include "seriallink/SerialLink.h"
#include "upload/UploadSequence.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace quelvar;
using hostile::Link;

// The time a run may take beyond its time-outs, besides the time it waited for a core
// (RunClock), which can reach seconds on this machine, whose two cores are shared with
// other builds and tests. What remains is the run's own work between its waits: the local
// check, opening and closing the port, ASan's bookkeeping, a few ms; and the one scan of
// the other processes' open files when the run claims the COM port, which grows with the
// files open on the machine: about 10 ms here as a rule, but up to 300 ms seen while
// builds ran beside the fuzzer.
//
// A run that goes past this is run again, kConfirmations times at most, and only one that
// goes past it every time is a violation: a hang, or a wait that starts its time-out
// again, does so every time, while a long scan or a stall of the machine seldom comes
// twice in a row.
constexpr long long kMarginMs = 250;
constexpr int kConfirmations = 2;

// How long a joined thread may still be listed (ProcessCounts.h).
constexpr unsigned kThreadPatienceMs = 500;

// Short time-outs keep an execution to a few tens of ms; they stay far enough apart from
// the module's short delays (under 8 ms) for a behaving module to get through.
constexpr unsigned kLinkTimeoutMs = 25;
constexpr unsigned kEraseTimeoutMs = 30;
constexpr unsigned kRecordTimeoutMs = 25;
constexpr unsigned kFlashTimeoutMs = 30;

void PrintTrace(const test::RecordingHost& host) {
    for (const std::string& entry : host.Trace())
        std::fprintf(stderr, "  %s\n", entry.c_str());
}

[[noreturn]] void Fail(const std::string& what, const test::RecordingHost* host = nullptr) {
    std::fprintf(stderr, "HostileModuleFuzz: violated: %s\n", what.c_str());
    if (host != nullptr) {
        std::fprintf(stderr, "The run's trace:\n");
        PrintTrace(*host);
    }
    std::abort();
}

// Set to show every run's trace and time, when inputs are replayed to see what they do.
bool ShowRuns() {
    // Nothing in this program sets the environment.
    static const bool show =
        std::getenv("HOSTILE_MODULE_SHOW_RUNS") != nullptr; // NOLINT(concurrency-mt-unsafe)
    return show;
}

// Everything that outlives one run: the file, the settings, the rules of both links.
struct Bench {
    Bench() {
        setup.text = test::MakeFirmwareText(2);
        setup.path = dir.WriteFile("app.S19", setup.text);
        if (!BuildRecordList(setup.text, setup.records))
            Fail("the firmware file is not valid");
        setup.network.localPort = test::FreeUdpPort();
        setup.network.linkTestTimeoutMs = kLinkTimeoutMs;
        setup.network.eraseTimeoutMs = kEraseTimeoutMs;
        setup.network.recordTimeoutMs = kRecordTimeoutMs;
        setup.network.flashTimeoutMs = kFlashTimeoutMs;
        setup.serial.hookTimeoutMs = kLinkTimeoutMs;
        setup.serial.eraseTimeoutMs = kEraseTimeoutMs;
        setup.serial.recordTimeoutMs = kRecordTimeoutMs;
        setup.serial.flashTimeoutMs = kFlashTimeoutMs;
        setup.serial.resolveComPort = [device = comLink.string()](int number) {
            return number == 1 ? device : std::string();
        };
        udpRules.emplace(Link::Udp, setup);
        serialRules.emplace(Link::Serial, setup);
    }

    test::TempDir dir;
    std::filesystem::path comLink = dir.Path() / "com1";
    hostile::RunSetup setup;
    // Made once the setup is complete.
    std::optional<hostile::ReportRules> udpRules;
    std::optional<hostile::ReportRules> serialRules;
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

struct Ran {
    int result = 0;
    hostile::RunClock clock;
};

Ran Timed(test::RecordingHost& host, ModuleLink& link) {
    Ran ran;
    ran.clock.Start();
    UploadProc(host, host.Logger(), link);
    ran.clock.Stop();
    ran.result = host.LastResult();
    return ran;
}

// One run against the module, which is stopped, its thread joined, before this returns.
Ran RunAgainst(Link link, hostile::ModuleScript& script, test::RecordingHost& host) {
    Bench& bench = TheBench();
    std::string error;
    if (link == Link::Udp) {
        hostile::HostileUdpModule module(script);
        if (!module.Start(error))
            Fail("the module cannot start: " + error);
        NetworkSettings settings = bench.setup.network;
        settings.remotePort = module.Port();
        NetworkLink network(settings);
        const Ran ran = Timed(host, network);
        module.Stop();
        return ran;
    }
    hostile::HostileSerialModule module(script, bench.comLink);
    if (!module.Start(error))
        Fail("the module cannot start: " + error);
    SerialLink serial(bench.setup.serial);
    const Ran ran = Timed(host, serial);
    module.Stop();
    return ran;
}

// One run of the input, checked for what it left behind and for its report. Gives how far
// the run's own time (its time less its waits for a core) went past its time-outs, and
// describes its times in `timing`.
long long RunChecked(Link link, const std::uint8_t* actions, std::size_t size,
                     test::RecordingHost& host, std::string& timing) {
    Bench& bench = TheBench();
    hostile::ModuleScript script(link, actions, size);
    host.path = bench.setup.path;
    host.address = bench.setup.address;
    host.comPortIndex = bench.setup.comPortIndex;

    const hostile::ProcessCounts before = hostile::ProcessCounts::Now();
    const Ran ran = RunAgainst(link, script, host);
    if (const std::string left = hostile::LeftBehind(before, kThreadPatienceMs); !left.empty())
        Fail("something is left behind: " + left, &host);
    const hostile::ReportRules& rules = link == Link::Udp ? *bench.udpRules : *bench.serialRules;
    if (const std::string wrong = rules.Check(host); !wrong.empty())
        Fail(wrong, &host);

    const unsigned budgetMs = hostile::RunBudgetMs(link, bench.setup, host.Trace());
    const long long tookMs = ran.clock.Took().count();
    const long long starvedMs = ran.clock.Starved().count();
    timing = std::string(link == Link::Udp ? "UDP" : "serial") + " run: result " +
             std::to_string(ran.result) + " in " + std::to_string(tookMs) + " ms (" +
             std::to_string(starvedMs) + " ms waiting for a core) of " + std::to_string(budgetMs) +
             " ms";
    if (ShowRuns()) {
        std::fprintf(stderr, "%s\n", timing.c_str());
        PrintTrace(host);
    }
    return tookMs - starvedMs - budgetMs;
}

} // namespace

// A run over each link before the first input, unchecked: what a runtime starts on its
// first use (a sanitizer's own thread, for one) is then not taken for something a run
// left behind.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    for (const Link link : {Link::Udp, Link::Serial}) {
        hostile::ModuleScript silent(link, nullptr, 0);
        test::RecordingHost host;
        host.path = TheBench().setup.path;
        RunAgainst(link, silent, host);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Link link = (data[0] & 1) != 0 ? Link::Serial : Link::Udp;
    std::string timing;
    std::optional<test::RecordingHost> host;
    for (int attempt = 0; attempt <= kConfirmations; ++attempt) {
        host.emplace();
        if (RunChecked(link, data + 1, size - 1, *host, timing) <= kMarginMs)
            return 0;
    }
    Fail("every run went " + std::to_string(kMarginMs) +
             " ms or more past its time-outs; the last: " + timing,
         &*host);
}

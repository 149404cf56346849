/*
 * Starts a simulated module on a network or a serial link, points a recording host and the link
 * settings at it, and runs and measures whole uploads against it. The constructor fills either
 * m_udp or m_serial, and the later methods branch on which of the two is set. Tests may change the
 * public settings, the host or the port between construction and a run, since each run builds its
 * link from their current values. HeldResources is separate: made before a rig and checked after
 * the rig is gone, it compares descriptor and thread counts.
 */
#include "ScenarioRig.h"

#include "FastSettings.h"
#include "FaultList.h"
#include "LockFiles.h"
#include "ProcessUsage.h"
#include "SRecordText.h"
#include "upload/LinkChoice.h"
#include "upload/UploadSequence.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quelvar::test {

namespace {

// Counts from zero, while the resolver below is given the port's number: index 2 arrives there as
// 3.
constexpr int kCom3 = 2;

std::chrono::milliseconds Millis(std::chrono::microseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time);
}

} // namespace

ScenarioRig::ScenarioRig(Link link, const std::vector<std::string>& faults, unsigned timeoutMs)
    : m_link(link) {
    // A module that fails to start is recorded as a test failure, but construction goes on,
    // because the fatal ASSERT macros cannot be used in a constructor.
    std::string error;
    if (link == Link::Network) {
        modulesim::UdpModuleConfig config;
        config.module.flashDelayMs = kModuleFlashDelayMs;
        config.module.faults = ParseFaults(faults);
        m_udp = std::make_unique<modulesim::UdpModule>(config);
        EXPECT_TRUE(m_udp->Start(error)) << error;
        network = FastNetworkSettings(m_udp->GetPort(), timeoutMs);
        network.linkTestTimeoutMs = network.eraseTimeoutMs = network.recordTimeoutMs = timeoutMs;
    } else {
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 20;
        config.module.flashDelayMs = kModuleFlashDelayMs;
        config.module.faults = ParseFaults(faults);
        config.linkPath = (m_dir.Path() / "serial-by-id-module").string();
        m_serial = std::make_unique<modulesim::SerialModule>(config);
        EXPECT_TRUE(m_serial->Start(error)) << error;
        // The symbolic link, not the device behind it, so a module started later under the same
        // link path is found without changing the settings.
        m_com3 = config.linkPath;
        serial = FastSerialSettings(timeoutMs, timeoutMs);
        serial.eraseTimeoutMs = serial.recordTimeoutMs = timeoutMs;
        // Reads m_com3 at each call, so PinCom3 also affects settings already made. The captured
        // pointer is one reason the rig must not be copied. Other numbers resolve to an empty
        // path.
        serial.resolveComPort = [this](int number) { return number == 3 ? m_com3 : std::string(); };
    }
    // Three data records plus the count and end records make the five of kRecordsAfterHeader;
    // change both together.
    host.path = m_dir.WriteFile("app.S19", MakeFirmwareText(3));
    host.comPortIndex = kCom3;
}

WatchedRun ScenarioRig::Run() {
    WatchedRun run;
    const auto start = std::chrono::steady_clock::now();
    // Per-thread time, so it must be read on the thread that calls UploadProc, both here and after
    // the run.
    const std::chrono::microseconds cpu = ThreadCpuTime();
    RunningSampler sampler;
    // Outcomes pile up in the host across runs. Comparing with the earlier count leaves the result
    // at -1 if this run reported none or more than one.
    const std::size_t reported = host.Outcomes().size();
    const std::unique_ptr<ModuleLink> link = MakeModuleLink(m_link, network, serial, cancel);
    UploadProc(host, host.Logger(), *link, cancel);
    sampler.Stop();
    if (host.Outcomes().size() == reported + 1)
        run.result = host.Outcomes().back().succeeded ? 0 : 1;
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.cpu = Millis(ThreadCpuTime() - cpu);
    run.runningShare = sampler.RunningShare();
    run.looks = sampler.Samples();
    return run;
}

void ScenarioRig::Unplug() {
    if (m_udp)
        m_udp->Stop();
    else
        m_serial->Stop();
}

// Serial rigs only. m_serial still refers to the first module, so RequestCount and FlashedImage
// keep describing that one.
void ScenarioRig::ReplaceUnderTheSameName() {
    m_serial->Stop();
    modulesim::SerialModuleConfig config;
    config.hookIntervalMs = 20;
    config.linkPath = m_com3;
    m_replacement = std::make_unique<modulesim::SerialModule>(config);
    std::string error;
    EXPECT_TRUE(m_replacement->Start(error)) << error;
}

std::size_t ScenarioRig::ReplacementRequestCount() const {
    return m_replacement ? m_replacement->GetRequestCount() : 0;
}

bool ScenarioRig::ReplacementHookAnswered() const {
    return m_replacement && m_replacement->IsHookAnswered();
}

void ScenarioRig::Restart() {
    if (!m_serial)
        return;
    m_serial->Stop();
    std::string error;
    EXPECT_TRUE(m_serial->Start(error)) << error;
}

void ScenarioRig::TakePort() {
    if (m_udp) {
        m_portHolder = std::make_unique<UdpTestClient>("0.0.0.0", network.localPort);
        return;
    }
    // The lock belongs to this open file description, so it conflicts with another open even
    // within this process, and it lasts as long as the member holds the descriptor.
    m_deviceHolder =
        UniqueFd(::open(m_serial->GetSlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(m_deviceHolder.IsValid());
    ASSERT_EQ(::flock(m_deviceHolder.Get(), LOCK_EX | LOCK_NB), 0);
}

std::uint16_t ScenarioRig::ModulePort() const {
    return m_udp ? m_udp->GetPort() : 0;
}

modulesim::UdpModule& ScenarioRig::Udp() {
    return *m_udp;
}

std::string ScenarioRig::SlavePath() const {
    return m_serial ? m_serial->GetSlavePath() : std::string();
}

std::size_t ScenarioRig::RequestCount() const {
    return m_udp ? m_udp->GetRequestCount() : m_serial->GetRequestCount();
}

bool ScenarioRig::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_udp ? m_udp->WaitForRequests(count, timeout)
                 : m_serial->WaitForRequests(count, timeout);
}

modulesim::ModuleImage ScenarioRig::FlashedImage() const {
    return m_udp ? m_udp->GetFlashedImage() : m_serial->GetFlashedImage();
}

bool ScenarioRig::HoldsLockFile() const {
    if (!m_serial)
        return false;
    // The lock file is looked up by the device's own path. A missing file or one without a leading
    // number fails the extraction and counts as not held.
    const std::string slave = m_serial->GetSlavePath();
    std::ifstream lock(LockFilePath(slave));
    long pid = 0;
    return lock >> pid && pid == static_cast<long>(::getpid());
}

HeldResources::HeldResources() {
    // The first thread that a program starts may start one of the runtime's own, which
    // stays (ThreadSanitizer's): start one before counting, so that it counts as held.
    std::thread([] {}).join();
    // The first free port taken reserves this program's block of ports, with a socket that
    // stays for the program's life.
    FreeUdpPort();
    m_fds = OpenFdCount();
    m_threads = ThreadCount();
}

void HeldResources::ExpectNoMoreThanAtStart() const {
    EXPECT_LE(OpenFdCount(), m_fds) << "file descriptors left open";
    // A joined thread may still be listed for a moment while the system lets it go.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls every 5 ms for at most two seconds, ending as soon as the count is back to the
    // starting level.
    while (ThreadCount() > m_threads && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(ThreadCount(), m_threads) << "threads left running";
}

} // namespace quelvar::test

#pragma once

#include "RecordingHost.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "UploadTraces.h"
#include "link/CancelRequest.h"
#include "module-sim/ModuleImage.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "netlink/NetworkSettings.h"
#include "posix/UniqueFd.h"
#include "seriallink/SerialSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::test {

// A run as seen from outside.
struct WatchedRun {
    // 0 after the run reported a success, 1 after it reported a failure; -1 when it did
    // not report one outcome.
    int result = -1;
    std::chrono::milliseconds elapsed{0}; // from the start of the run to its outcome shown
    std::chrono::milliseconds cpu{0};     // CPU time of the thread that ran it
    // How often that thread was found running or ready to run (RunningSampler), 0 to 1,
    // in how many looks.
    double runningShare = 0;
    std::size_t looks = 0;
};

// The substitute module on either link, started, with a firmware file and a host wired to
// reach it: the network module at 127.0.0.1 and a port of its own; the serial module as
// COM3, reached through a symbolic link as udev names adapters (/dev/serial/by-id).
class ScenarioRig {
public:
    // The file holds the header, three data records and the end record: five records
    // follow the header in the list.
    static constexpr std::size_t kRecordsAfterHeader = 5;

    // `faults` as quelvar-module-sim --fault takes them; every step of a run waits at most
    // `timeoutMs` for the module.
    ScenarioRig(Link link, const std::vector<std::string>& faults, unsigned timeoutMs);
    ScenarioRig(const ScenarioRig&) = delete;
    ScenarioRig& operator=(const ScenarioRig&) = delete;

    // One upload with `host`, the settings and `cancel`.
    WatchedRun Run();

    // The module goes away as an unplugged device does: the serial line closes and its
    // device is gone; the network module's port is let go.
    void Unplug();
    // The serial module goes away, and another one is plugged in under its name: the
    // symbolic link now leads to the other's device.
    void ReplaceUnderTheSameName();
    // What the serial module plugged in by ReplaceUnderTheSameName received: frames, and
    // whether its hook was answered.
    std::size_t ReplacementRequestCount() const;
    bool ReplacementHookAnswered() const;
    // The module restarts, as after flashing: the serial bootloader hooks again on a new
    // line, which COM3 then stands for. The network module just goes on.
    void Restart();
    // COM3 stands for `device` from now on (a run keeps the device of its first open).
    void PinCom3(const std::string& device) { m_com3 = device; }
    // Makes the link unusable from now on: the local UDP port held by another socket, or
    // the serial device opened and locked by another opener.
    void TakePort();

    std::uint16_t ModulePort() const; // network only
    modulesim::UdpModule& Udp();      // network only
    std::string SlavePath() const;    // serial only: the module's device
    std::size_t RequestCount() const;
    // Waits until the module has received `count` requests; false at the time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    modulesim::ModuleImage FlashedImage() const;
    // Whether a lock file of the serial device that names this process is left.
    bool HoldsLockFile() const;
    const TempDir& Dir() const { return m_dir; }

    RecordingHost host;
    NetworkSettings network;
    SerialSettings serial;
    const CancelRequest* cancel = nullptr; // none: the window's runs

private:
    Link m_link;
    TempDir m_dir;
    std::unique_ptr<modulesim::UdpModule> m_udp;
    std::unique_ptr<modulesim::SerialModule> m_serial;
    std::unique_ptr<modulesim::SerialModule> m_replacement;
    std::string m_com3;
    std::unique_ptr<UdpTestClient> m_portHolder;
    UniqueFd m_deviceHolder;
};

// The descriptors and threads of this process when it is made. Made before a scenario
// and checked after it, it shows whether the scenario left anything open or running.
class HeldResources {
public:
    HeldResources();
    // Adds a test failure for every kind of resource held now beyond what was held at the
    // start; threads that have been joined are given a moment to leave.
    void ExpectNoMoreThanAtStart() const;

private:
    std::size_t m_fds = 0;
    std::size_t m_threads = 0;
};

} // namespace quelvar::test

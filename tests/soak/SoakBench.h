#pragma once

#include "SoakPlan.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "module-sim/ModuleImage.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "netlink/NetworkSettings.h"
#include "posix/UniqueFd.h"
#include "seriallink/SerialSettings.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quelvar::test {

// Another program's hold on a port, for as long as it lives: the local UDP port bound, or
// the serial device open and locked.
class SoakPortHold {
public:
    SoakPortHold() = default;
    explicit SoakPortHold(std::uint16_t localUdpPort)
        : m_socket(std::in_place, "0.0.0.0", localUdpPort) {}
    explicit SoakPortHold(UniqueFd device) : m_device(std::move(device)) {}

private:
    std::optional<UdpTestClient> m_socket;
    UniqueFd m_device;
};

// What a soak runs against, for the whole soak: the substitute module on loopback UDP and
// on a pseudo-terminal (COM1), both in this process, and the firmware files. The modules
// keep no request log, so that they stay the same size however many runs they serve.
class SoakBench {
public:
    SoakBench();
    SoakBench(const SoakBench&) = delete;
    SoakBench& operator=(const SoakBench&) = delete;

    // Empty once both modules run, otherwise why they do not.
    const std::string& StartError() const { return m_startError; }

    // The link test and the hook, the first waits of a run, wait `firstWaitMs` (what a run
    // of a silent module costs); every other wait ends with a reply, and its generous
    // time-out only bounds a run that goes wrong. COM1 is the serial module's line,
    // whichever it is now.
    NetworkSettings Network(unsigned firstWaitMs) const;
    SerialSettings Serial(unsigned firstWaitMs) const;

    std::string Path(SoakFile file) const;
    std::string SerialDevice() const { return m_serial->GetSlavePath(); }

    // Gives the module of `run` its faults; a serial module is reset, so that it sends its
    // hook again. The returned hold keeps the run's port from it where the run says so.
    // Empty `error` when all went well.
    SoakPortHold Prepare(const SoakRun& run, std::string& error);

    // After a run that succeeded: empty when the module of `link` flashed the file once
    // more than the `flashesBefore` it had flashed before it, otherwise what it did.
    std::string CheckFlashed(UploadLink link, std::size_t flashesBefore) const;
    // Whether the module of `link` has sent a flash report since it had sent `flashesBefore`.
    bool SentFlashReportSince(UploadLink link, std::size_t flashesBefore) const;
    std::size_t FlashReports(UploadLink link) const;

private:
    TempDir m_dir;
    std::string m_goodPath;
    modulesim::ModuleImage m_goodImage; // what an upload of the good file leaves
    std::string m_badPath;
    std::string m_missingPath;
    std::uint16_t m_localPort = 0;
    std::unique_ptr<modulesim::UdpModule> m_udp;
    std::unique_ptr<modulesim::SerialModule> m_serial;
    std::string m_startError;
};

} // namespace quelvar::test

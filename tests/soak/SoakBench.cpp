#include "SoakBench.h"

#include "FaultList.h"
#include "ObjcopyImage.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace quelvar::test {

namespace {

constexpr unsigned kReplyWaitMs = 2000;
// The flash report must not come before the run has opened the port again to wait for it
// after the end record's reply (a real module takes seconds): a report that comes while
// the port is closed is lost, as on a real line. Between the two the run reports its
// progress, in the window through the window's thread, which takes a few milliseconds;
// an overloaded machine can still stretch it now and then (SoakVerdict::FlashReportMissed).
constexpr unsigned kFlashDelayMs = 120;
constexpr unsigned kHookIntervalMs = 5;

std::string Join(const std::string& what, const std::string& error) {
    std::string joined = what;
    joined.append(": ");
    joined.append(error);
    return joined;
}

} // namespace

SoakBench::SoakBench()
    : m_goodPath(m_dir.WriteFile("app.S19", SoakFirmwareText())),
      m_goodImage(ObjcopyImage(SoakFirmwareText())),
      m_badPath(m_dir.WriteFile("bad.S19", SoakBadFirmwareText())),
      m_missingPath((m_dir.Path() / "missing.S19").string()), m_localPort(FreeUdpPort()) {
    modulesim::UdpModuleConfig udp;
    udp.keepRequestLog = false;
    udp.module.flashDelayMs = kFlashDelayMs;
    m_udp = std::make_unique<modulesim::UdpModule>(udp);

    modulesim::SerialModuleConfig serial;
    serial.keepRequestLog = false;
    serial.hookIntervalMs = kHookIntervalMs;
    serial.module.flashDelayMs = kFlashDelayMs;
    m_serial = std::make_unique<modulesim::SerialModule>(serial);

    std::string error;
    if (!m_udp->Start(error))
        m_startError = Join("UDP module", error);
    else if (!m_serial->Start(error))
        m_startError = Join("serial module", error);
}

NetworkSettings SoakBench::Network(unsigned firstWaitMs) const {
    NetworkSettings settings;
    settings.localPort = m_localPort;
    settings.remotePort = m_udp->GetPort();
    settings.linkTestTimeoutMs = firstWaitMs;
    settings.eraseTimeoutMs = kReplyWaitMs;
    settings.recordTimeoutMs = kReplyWaitMs;
    settings.flashTimeoutMs = kReplyWaitMs;
    return settings;
}

SerialSettings SoakBench::Serial(unsigned firstWaitMs) const {
    SerialSettings settings;
    settings.hookTimeoutMs = firstWaitMs;
    settings.eraseTimeoutMs = kReplyWaitMs;
    settings.recordTimeoutMs = kReplyWaitMs;
    settings.flashTimeoutMs = kReplyWaitMs;
    settings.resolveComPort = [module = m_serial.get()](int number) {
        return number == 1 ? module->GetSlavePath() : std::string();
    };
    return settings;
}

std::string SoakBench::Path(SoakFile file) const {
    switch (file) {
    case SoakFile::Good:
        return m_goodPath;
    case SoakFile::Bad:
        return m_badPath;
    case SoakFile::Folder:
        return m_dir.Path().string();
    case SoakFile::Missing:
        break;
    }
    return m_missingPath;
}

SoakPortHold SoakBench::Prepare(const SoakRun& run, std::string& error) {
    error.clear();
    const std::vector<modulesim::Fault> faults = ParseFaults(run.faults);
    if (run.link == UploadLink::Network) {
        if (!m_udp->SetFaults(faults))
            error = "the UDP module cannot carry out the faults";
        if (run.hold == SoakHold::LocalUdpPort)
            return SoakPortHold(m_localPort);
        return {};
    }
    // Reset on its line, as a module on a production line is for each upload; only a
    // module that went away with its line needs a new one.
    if (!m_serial->SetFaults(faults)) {
        error = "the serial module cannot carry out the faults";
    } else if (!m_serial->Reset() && !m_serial->Start(error)) {
        error = Join("serial module", error);
    } else if (run.hold == SoakHold::SerialDevice) {
        UniqueFd device(::open(SerialDevice().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!device.IsValid() || ::flock(device.Get(), LOCK_EX | LOCK_NB) != 0)
            error = Join("holding the device", std::strerror(errno));
        return SoakPortHold(std::move(device));
    }
    return {};
}

std::size_t SoakBench::FlashReports(UploadLink link) const {
    return link == UploadLink::Network ? m_udp->GetFlashReportCount()
                                       : m_serial->GetFlashReportCount();
}

bool SoakBench::SentFlashReportSince(UploadLink link, std::size_t flashesBefore) const {
    // A report is counted once it is on its way, which may be just after the run read it.
    const auto wait = std::chrono::milliseconds(kReplyWaitMs);
    return link == UploadLink::Network ? m_udp->WaitForFlashReports(flashesBefore + 1, wait)
                                       : m_serial->WaitForFlashReports(flashesBefore + 1, wait);
}

std::string SoakBench::CheckFlashed(UploadLink link, std::size_t flashesBefore) const {
    if (!SentFlashReportSince(link, flashesBefore) || FlashReports(link) != flashesBefore + 1)
        return "the module made " + std::to_string(FlashReports(link) - flashesBefore) +
               " flash reports, not 1";
    const modulesim::ModuleImage flashed =
        link == UploadLink::Network ? m_udp->GetFlashedImage() : m_serial->GetFlashedImage();
    if (flashed != m_goodImage)
        return "the module flashed another image than the file's";
    return {};
}

} // namespace quelvar::test

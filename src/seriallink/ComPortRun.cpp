#include "seriallink/ComPortRun.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

thread_local ComPortRun* t_run = nullptr;

// A process other than this one that has the device open. Only a terminal can have one;
// anything else fails to open as it is.
std::optional<PortHolder> OpenHolder(const std::string& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    return FindDeviceHolder(status.st_rdev);
}

} // namespace

ComPortRun::ComPortRun(ComPortResolver resolver) : m_resolver(std::move(resolver)), m_outer(t_run) {
    t_run = this;
}

ComPortRun::~ComPortRun() {
    t_run = m_outer;
}

ComPortRun* ComPortRun::OfThisThread() {
    return t_run;
}

std::string ComPortRun::Claim(int index, PortOpenFailure& failure) {
    Port& port = m_ports[index];
    if (!port.resolved) {
        port.device = m_resolver ? m_resolver(index + 1) : std::string();
        port.resolved = true;
    }
    failure = PortOpenFailure{0, port.device, std::nullopt};
    if (port.device.empty()) {
        failure.error = ENOENT;
        return {};
    }
    if (port.claimed)
        return port.device;

    if (::access(port.device.c_str(), F_OK) != 0) {
        failure.error = errno;
        return {};
    }
    PortHolder holder;
    if (!port.lock.Take(port.device, holder)) {
        failure.error = EBUSY;
        failure.holder = holder;
        return {};
    }
    if (std::optional<PortHolder> other = OpenHolder(port.device)) {
        port.lock.Release();
        failure.error = EBUSY;
        failure.holder = std::move(other);
        return {};
    }
    port.claimed = true;
    return port.device;
}

void ComPortRun::OpenFailed(int index, PortOpenFailure& failure) {
    Port& port = m_ports[index];
    port.claimed = false;
    port.lock.Release();
    if (failure.error == EBUSY && !failure.holder)
        failure.holder = OpenHolder(port.device);
}

} // namespace quelvar

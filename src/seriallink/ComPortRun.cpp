#include "seriallink/ComPortRun.h"

#include <cerrno>
#include <sys/stat.h>

namespace quelvar {

namespace {

thread_local ComPortRun* t_run = nullptr;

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

    struct stat device {};
    if (::stat(port.device.c_str(), &device) != 0) {
        failure.error = errno;
        return {};
    }
    PortHolder holder;
    if (!port.lock.Take(port.device, holder)) {
        failure.error = EBUSY;
        failure.holder = holder;
        return {};
    }
    // Only a terminal can have holders; anything else fails to open as it is.
    if (S_ISCHR(device.st_mode)) {
        if (std::optional<PortHolder> other = FindDeviceHolder(device.st_rdev)) {
            port.lock.Release();
            failure.error = EBUSY;
            failure.holder = std::move(other);
            return {};
        }
    }
    port.claimed = true;
    return port.device;
}

void ComPortRun::OpenFailed(int index, PortOpenFailure& failure) {
    Port& port = m_ports[index];
    port.claimed = false;
    port.lock.Release();
    struct stat device {};
    if (failure.error == EBUSY && !failure.holder && ::stat(port.device.c_str(), &device) == 0 &&
        S_ISCHR(device.st_mode))
        failure.holder = FindDeviceHolder(device.st_rdev);
}

} // namespace quelvar

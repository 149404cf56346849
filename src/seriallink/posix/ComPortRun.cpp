// The run's claim on its devices on POSIX: the device each COM name stood for at the first
// open, the lock file held for it, and what tells that device from one that takes its name
// later.

#include "seriallink/ComPortRun.h"

#include "posix/UniqueFd.h"
#include "seriallink/SerialDevice.h"
#include "seriallink/posix/DeviceHolders.h"
#include "seriallink/posix/UucpLock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace quelvar {

namespace {

// What tells a device from one that takes its name later: its device node is made anew, a
// new inode or the same number made at another time. A pseudo-terminal's node given again
// within the clock's tick has the same inode and time, so the run also holds its device's
// node: a node that has gone away has no name left.
struct DeviceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::time_t madeSeconds = 0;
    long madeNanoseconds = 0;

    bool operator==(const DeviceIdentity&) const = default;
};

struct Port {
    bool claimed = false;
    UucpLock lock;
    std::optional<DeviceIdentity> identity; // from the run's first open on
    UniqueFd node;                          // O_PATH: the device itself stays closed
};

DeviceIdentity IdentityOf(const struct stat& status) {
    // The change time of a device node is that of its making: neither opening the device
    // nor reading, writing or setting up the line changes it.
    return DeviceIdentity{status.st_rdev, status.st_ino, status.st_ctim.tv_sec,
                          status.st_ctim.tv_nsec};
}

// Whether `named`, what stands under the port's name now, is the run's device.
bool IsTheRunsDevice(const Port& port, const struct stat& named) {
    if (IdentityOf(named) != port.identity)
        return false;
    struct stat held {};
    return !port.node.IsValid() || ::fstat(port.node.Get(), &held) != 0 || held.st_nlink > 0;
}

// A process other than this one that has the device open. Only a terminal can have one;
// anything else fails to open as it is.
std::optional<PortHolder> OpenHolder(const std::string& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    return FindDeviceHolder(status.st_rdev);
}

} // namespace

struct ComPortRun::Ports {
    std::map<int, Port> ports;
};

ComPortRun::ComPortRun(ComPortResolver resolver)
    : m_resolver(std::move(resolver)), m_ports(std::make_unique<Ports>()) {}

ComPortRun::~ComPortRun() = default;

std::string ComPortRun::Claim(int index, PortOpenFailure& failure) {
    const std::string& device = DeviceFor(index);
    failure = PortOpenFailure{};
    failure.device = device;
    if (device.empty()) {
        failure.error = ENOENT;
        return {};
    }
    Port& port = m_ports->ports[index];
    if (port.identity) {
        // The run's device has been opened before: whatever stands under its name now must
        // be that device, or it is gone.
        struct stat status {};
        if (::stat(device.c_str(), &status) != 0 || !IsTheRunsDevice(port, status)) {
            failure.error = ENODEV;
            return {};
        }
    }
    if (port.claimed)
        return device;

    if (::access(device.c_str(), F_OK) != 0) {
        failure.error = errno;
        return {};
    }
    PortHolder holder;
    if (!port.lock.Take(device, holder)) {
        failure.error = EBUSY;
        failure.holder = holder;
        return {};
    }
    if (std::optional<PortHolder> other = OpenHolder(device)) {
        port.lock.Release();
        failure.error = EBUSY;
        failure.holder = std::move(other);
        return {};
    }
    port.claimed = true;
    return device;
}

bool ComPortRun::Opened(int index, const SerialDevice& device, PortOpenFailure& failure) {
    Port& port = m_ports->ports[index];
    const int fd = static_cast<int>(device.Handle());
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return true; // nothing to compare: the open stands
    if (!port.identity) {
        port.identity = IdentityOf(status);
        // The node of the very device opened, reached through the descriptor: by name,
        // another one could already stand there.
        const std::string opened = "/proc/self/fd/" + std::to_string(fd);
        port.node.Reset(::open(opened.c_str(), O_PATH | O_CLOEXEC));
        return true;
    }
    // Checked before the open too; this closes the moment between the two.
    if (IsTheRunsDevice(port, status))
        return true;
    failure.error = ENODEV;
    return false;
}

void ComPortRun::OpenFailed(int index, PortOpenFailure& failure) {
    Port& port = m_ports->ports[index];
    port.claimed = false;
    port.lock.Release();
    // The run's device opened before: when it no longer opens for want of a device, it
    // has gone away.
    if (port.identity &&
        (failure.error == ENOENT || failure.error == ENXIO || failure.error == EIO))
        failure.error = ENODEV;
    if (failure.error == EBUSY && !failure.holder)
        failure.holder = OpenHolder(DeviceFor(index));
}

} // namespace quelvar

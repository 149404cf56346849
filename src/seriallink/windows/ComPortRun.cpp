// The run's COM ports on Windows: COM<n> is the device \\.\COMn itself, which refuses every
// other opener while it is open. No lock files, and no search for the program that holds a
// port: Windows does not tell.

#include "seriallink/ComPortRun.h"

#include <map>
#include <string>
#include <utility>
#include <windows.h>

namespace quelvar {

namespace {

struct Port {
    bool resolved = false;
    std::string device;
};

// What a failed CreateFile of a COM port means. A port that another program has open is
// refused as "access denied" (the port is opened without sharing) or as a sharing
// violation; a COM name that no device stands for is "not found".
CauseKind OpenErrorKind(int error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return CauseKind::PortInUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
        return CauseKind::NoDevice;
    default:
        return CauseKind::None; // as the error means anywhere
    }
}

} // namespace

struct ComPortRun::Ports {
    ComPortResolver resolver;
    std::map<int, Port> ports;
};

ComPortRun::ComPortRun(ComPortResolver resolver)
    : m_ports(std::make_unique<Ports>(Ports{std::move(resolver), {}})) {}

ComPortRun::~ComPortRun() = default;

std::string ComPortRun::Claim(int index, PortOpenFailure& failure) {
    Port& port = m_ports->ports[index];
    if (!port.resolved) {
        port.device = m_ports->resolver ? m_ports->resolver(index + 1) : std::string();
        port.resolved = true;
    }
    failure = PortOpenFailure{};
    failure.device = port.device;
    if (port.device.empty())
        failure.error = ERROR_FILE_NOT_FOUND;
    return port.device;
}

bool ComPortRun::Opened(int /*index*/, const SerialDevice& /*device*/,
                        PortOpenFailure& /*failure*/) {
    return true; // the device refuses other openers itself; nothing else to hold
}

void ComPortRun::OpenFailed(int /*index*/, PortOpenFailure& failure) {
    failure.kind = OpenErrorKind(failure.error);
}

} // namespace quelvar

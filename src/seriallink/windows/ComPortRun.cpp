// The run's COM ports on Windows: COM<n> is the device \\.\COMn itself, which refuses every
// other opener while it is open. No lock files, and no search for the program that holds a
// port: Windows does not tell.

#include "seriallink/ComPortRun.h"

#include <string>
#include <utility>
#include <windows.h>

namespace quelvar {

namespace {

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

struct ComPortRun::Ports {}; // nothing beyond the devices the run's COM names stand for

ComPortRun::ComPortRun(ComPortResolver resolver)
    : m_resolver(std::move(resolver)), m_ports(std::make_unique<Ports>()) {}

ComPortRun::~ComPortRun() = default;

std::string ComPortRun::Claim(int index, PortOpenFailure& failure) {
    const std::string& device = DeviceFor(index);
    failure = PortOpenFailure{};
    failure.device = device;
    if (device.empty())
        failure.error = ERROR_FILE_NOT_FOUND;
    return device;
}

bool ComPortRun::Opened(int /*index*/, const SerialDevice& /*device*/,
                        PortOpenFailure& /*failure*/) {
    return true; // the device refuses other openers itself; nothing else to hold
}

void ComPortRun::OpenFailed(int /*index*/, PortOpenFailure& failure) {
    failure.kind = OpenErrorKind(failure.error);
}

} // namespace quelvar

// COM names on Windows are the system's own: COM<n> is the device \\.\COMn (a prefix that
// also reaches COM10 and above).

#include "seriallink/ComPortNames.h"

#include "seriallink/windows/PresentComPorts.h"

#include <cstdio>

namespace quelvar {

std::string ResolveComPort(int number) {
    if (number < 1)
        return {};
    return "\\\\.\\COM" + std::to_string(number);
}

std::string DescribeComPort(int number, const std::function<std::string(int)>& /*resolve*/) {
    // COM<n> always opens \\.\COMn; what tells the user something is the port's name.
    for (const PresentComPort& port : ListPresentComPorts())
        if (port.number == number)
            return port.name;
    return {};
}

std::vector<PortListing> ListComPorts() {
    std::vector<PortListing> listing;
    for (const PresentComPort& port : ListPresentComPorts()) {
        std::string description = port.name;
        if (port.usb) {
            char ids[32];
            std::snprintf(ids, sizeof ids, " [USB %04x:%04x]", port.usb->vendor, port.usb->product);
            description += ids;
        }
        if (!port.maker.empty())
            description += " " + port.maker;
        listing.push_back({port.number - 1, {}, description});
    }
    return listing;
}

std::string NoComPortText() {
    return "No COM port is present (the device manager lists serial adapters under "
           "\"Ports (COM & LPT)\" once they are plugged in).";
}

} // namespace quelvar

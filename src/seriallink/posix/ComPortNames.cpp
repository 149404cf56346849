// COM names on POSIX: pinned in the environment, otherwise numbering the ports present.

#include "seriallink/ComPortNames.h"

#include "seriallink/posix/SerialPortList.h"

#include <cstdlib>

namespace quelvar {

std::string ComPortVariable(int number) {
    return "QUELVAR_COM" + std::to_string(number);
}

std::optional<std::string> PinnedComPort(int number) {
    // The program never changes its own environment, so reading it is safe on any thread.
    const char* pinned =
        std::getenv(ComPortVariable(number).c_str()); // NOLINT(concurrency-mt-unsafe)
    // A variable that is set but empty counts as not pinned, so the number falls back to the ports
    // present.
    if (pinned == nullptr || *pinned == '\0')
        return std::nullopt;
    return std::string(pinned);
}

std::string ResolveComPort(int number) {
    if (std::optional<std::string> pinned = PinnedComPort(number))
        return *pinned;
    // Pins are looked up before this check. Without it, 0 would pass the size test below and then
    // wrap around as an index.
    if (number < 1)
        return {};
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    if (static_cast<std::size_t>(number) > ports.size())
        return {};
    // With two ports present, COM2 is ports[1] and COM3 is empty. A pin does not shift the others:
    // with COM1 pinned, COM2 is still ports[1].
    return ports[static_cast<std::size_t>(number) - 1].path;
}

std::string DescribeComPort(int number, const std::function<std::string(int)>& resolve) {
    // Calling an empty std::function would throw, so it gives an empty text instead.
    return resolve ? resolve(number) : std::string();
}

std::vector<PortListing> ListComPorts() {
    const std::vector<SerialPortInfo> present = ListSerialPorts();
    std::vector<PortListing> listing;
    for (int index = 0; index < kComPortCount; ++index) {
        const int number = index + 1;
        const auto position = static_cast<std::size_t>(index);
        // Same precedence as ResolveComPort, so the list shows what an open would use. A pin past
        // the ports present leaves a gap, so `index`, not the row's place, identifies the port.
        if (std::optional<std::string> pinned = PinnedComPort(number))
            listing.push_back({index, *pinned, "(set by " + ComPortVariable(number) + ")"});
        else if (position < present.size())
            listing.push_back({index, present[position].path, present[position].description});
    }
    return listing;
}

std::string NoComPortText() {
    return "No serial port is present (set QUELVAR_COM<n> to a device to pin one).";
}

} // namespace quelvar

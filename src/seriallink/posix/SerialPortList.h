#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelvar {

// How COM names find their devices on POSIX, where the system has no COM names.

struct SerialPortInfo {
    std::string path;        // e.g. /dev/ttyUSB0
    std::string description; // what the system knows of it, USB maker and product included
};

// The serial ports present, in the order that numbers them: ttyS*, ttyUSB*, ttyACM*, then
// any other, each numerically. Empty when none is present or the list cannot be read.
std::vector<SerialPortInfo> ListSerialPorts();

// The environment variable that pins COM<number> to a device: QUELVAR_COM<number>.
std::string ComPortVariable(int number);

// The device that $QUELVAR_COM<number> pins, when it is set and not empty.
std::optional<std::string> PinnedComPort(int number);

// ResolveComPort (ComPortNames.h) gives the pinned device when there is one, otherwise the
// number-th port of ListSerialPorts().

} // namespace quelvar

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelvar {

// The port list shows COM1 .. COM20; a port index is the 0-based position in that list.
inline constexpr int kComPortCount = 20;

// "COM<index + 1>".
std::string ComPortName(int index);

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

// The device that COM<number> stands for on this machine: the pinned one when there is one,
// otherwise the number-th port of ListSerialPorts(). Empty when there is none. This is the
// program's own way of resolving a COM name (see SerialSettings::resolveComPort).
std::string ResolveComPort(int number);

} // namespace quelvar

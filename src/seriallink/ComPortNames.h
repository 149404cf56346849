#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quelvar {

// The port list shows COM1 .. COM20; a port index is the 0-based position in that list.
inline constexpr int kComPortCount = 20;

// "COM<index + 1>".
std::string ComPortName(int index);

// What follows is each system's own.

// The device that COM<number> stands for on this machine; empty when there is none. This is
// the program's own way of resolving a COM name (see SerialSettings::resolveComPort). On
// Windows COM<number> is the device \\.\COM<number>; on POSIX it is the device pinned in
// the environment, otherwise the number-th serial port present (see
// posix/SerialPortList.h).
std::string ResolveComPort(int number);

// What the COM port list's tool tip says COM<number> is here: the device `resolve` gives
// (POSIX), or the system's own name of the port when it is present (Windows); empty when
// no serial port stands for it.
std::string DescribeComPort(int number, const std::function<std::string(int)>& resolve);

// One line of the port listing (`quelvar-cli ports`).
struct PortListing {
    int index;               // the COM name's index (see ComPortName)
    std::string device;      // the device it opens; empty where that is the COM name itself
    std::string description; // what the system knows of it: its name, USB ids and maker
};

// The COM names that stand for a serial port on this machine, in number order.
std::vector<PortListing> ListComPorts();

// What the listing says when it has no line, with the way to a port on this system.
std::string NoComPortText();

} // namespace quelvar

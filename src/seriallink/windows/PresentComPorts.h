#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {

// The COM ports that Windows knows to be present.

struct UsbIds {
    unsigned vendor = 0;
    unsigned product = 0;
};

struct PresentComPort {
    int number = 0;            // COM<number>
    std::string name;          // the device's friendly name, or what else Windows calls it
    std::string maker;         // the maker its driver names; empty when none
    std::optional<UsbIds> usb; // a USB adapter's vendor and product ids
};

// The ports of the device manager ("Ports (COM & LPT)" and every device with a COM port
// interface) with their names, together with the ports the system's serial port map
// (HARDWARE\DEVICEMAP\SERIALCOMM) lists besides them; in number order, one line a port.
std::vector<PresentComPort> ListPresentComPorts();

// 5 for "COM5" (in any case); 0 for a name that is no COM port's.
int ComPortNumber(std::wstring_view name);

// The ids in a hardware id such as "USB\VID_0403&PID_6001&REV_0600" (or the same ids
// behind another bus's prefix, as "FTDIBUS\COMPORT&VID_0403&PID_6001" has them).
std::optional<UsbIds> UsbIdsOf(std::wstring_view hardwareId);

} // namespace quelvar

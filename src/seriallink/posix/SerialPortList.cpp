// The serial ports present, from libserialport.

#include "seriallink/posix/SerialPortList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <libserialport.h>
#include <memory>
#include <tuple>

namespace quelvar {

namespace {

// Sort key of a device path: its family, then the number at its end.
std::tuple<int, std::string, long> PortOrder(const std::string& path) {
    // The index in this table is the sort rank. The whole stem must match, so /dev/ttySAC0 is not
    // taken for a ttyS port and gets rank 3.
    static const char* const kFamilies[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    std::size_t digits = path.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1])))
        --digits;
    const std::string stem = path.substr(0, digits);
    // With -1, a path without a number sorts ahead of number 0 of the same stem.
    const long number = digits < path.size() ? std::strtol(path.c_str() + digits, nullptr, 10) : -1;
    int family = 3;
    for (int i = 0; i < 3; ++i)
        if (stem == kFamilies[i])
            family = i;
    // /dev/ttyUSB10 gives {1, "/dev/ttyUSB", 10} and so follows ttyUSB2, which plain text order
    // would reverse. The stem only decides between paths of rank 3.
    return {family, stem, number};
}

std::string Describe(sp_port* port) {
    std::string description;
    if (const char* text = sp_get_port_description(port))
        description = text;
    if (sp_get_port_transport(port) == SP_TRANSPORT_USB) {
        int vendor = 0;
        int product = 0;
        if (sp_get_port_usb_vid_pid(port, &vendor, &product) == SP_OK) {
            char ids[32];
            // Ids 0x0403 and 0x6001 give " [USB 0403:6001]"; the zero padding keeps four digits
            // each.
            std::snprintf(ids, sizeof ids, " [USB %04x:%04x]", vendor, product);
            description += ids;
        }
        const char* maker = sp_get_port_usb_manufacturer(port);
        const char* name = sp_get_port_usb_product(port);
        // Either text may be null, and a std::string must not be built from null.
        if (maker != nullptr || name != nullptr)
            description += std::string(" ") + (maker ? maker : "") + (maker && name ? " " : "") +
                           (name ? name : "");
    }
    return description;
}

} // namespace

std::vector<SerialPortInfo> ListSerialPorts() {
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return {};
    // Frees the list and its ports on every return, so names and descriptions are copied into
    // strings before that.
    const std::unique_ptr<sp_port*, decltype(&sp_free_port_list)> owner(list, &sp_free_port_list);

    std::vector<SerialPortInfo> ports;
    // A null pointer ends the list; a port without a name is left out, having no path to open.
    for (sp_port** port = list; *port != nullptr; ++port)
        if (const char* name = sp_get_port_name(*port))
            ports.push_back({name, Describe(*port)});
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return PortOrder(a.path) < PortOrder(b.path);
    });
    return ports;
}

} // namespace quelvar

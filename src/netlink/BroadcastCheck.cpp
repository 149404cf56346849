/*
 * Decides whether an address is a broadcast one by comparing 32-bit values built from dotted text.
 * The target, masks and adapter addresses all go through the same lenient parser.
 */
#include "netlink/BroadcastCheck.h"

#include <cstdlib>

namespace quelvar {

// Not ReadDottedAddress, which refuses odd texts: this check answers for them as atoi reads them.
std::uint32_t ParseDottedAddress(const std::string& text) {
    std::string rest = text;
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        std::string current;
        const std::size_t dot = rest.find('.');
        if (part < 3 && dot != std::string::npos) {
            current = rest.substr(0, dot);
            rest = rest.substr(dot + 1);
        } else {
            // Without another dot the remaining parts read as 0: "1.2" gives 0x01020000.
            current = rest;
            rest.clear();
        }
        // atoi's reading; strtol, since atoi's overflow is undefined.
        const long number = std::strtol(current.c_str(), nullptr, 10);
        value = (value << 8) | static_cast<std::uint32_t>(number);
    }
    return value;
}

bool IsBroadcastAddress(const std::string& address, const std::vector<LocalAdapter>& adapters) {
    if (address == "255.255.255.255")
        return true;
    const std::uint32_t target = ParseDottedAddress(address);
    for (const LocalAdapter& adapter : adapters) {
        const std::uint32_t mask = ParseDottedAddress(adapter.mask);
        const std::uint32_t own = ParseDottedAddress(adapter.address);
        if ((own | ~mask) == target)
            return true;
    }
    return false;
}

bool IsBroadcastAddress(const std::string& address) {
    // Answered first so that the adapters need not be listed.
    if (address == "255.255.255.255")
        return true;
    return IsBroadcastAddress(address, ListLocalAdapters());
}

} // namespace quelvar

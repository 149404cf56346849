#include "netlink/BroadcastCheck.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>
#include <set>

namespace quelvar {

namespace {

std::string DottedText(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET)
        return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
    return text;
}

} // namespace

std::vector<LocalAdapter> ListLocalAdapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

    std::vector<LocalAdapter> adapters;
    std::set<std::string> seen;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // Only an interface's first IPv4 address counts, like an adapter's first entry.
        if (!seen.insert(entry->ifa_name).second)
            continue;
        adapters.push_back(
            {entry->ifa_name, DottedText(entry->ifa_addr), DottedText(entry->ifa_netmask)});
    }
    return adapters;
}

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
    if (address == "255.255.255.255")
        return true;
    return IsBroadcastAddress(address, ListLocalAdapters());
}

} // namespace quelvar

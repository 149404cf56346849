#include "netlink/BroadcastCheck.h"

#include <arpa/inet.h>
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

} // namespace quelvar

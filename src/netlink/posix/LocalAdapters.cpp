#include "netlink/BroadcastCheck.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <string>
#include <utility>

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

// As the Windows adapter list has them: loopback is no adapter, and an address labelled as
// an alias ("eth0:1") is one more address of its interface ("eth0"), of which only the
// first IPv4 address counts.
std::vector<LocalAdapter> ListLocalAdapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

    std::vector<LocalAdapter> adapters;
    std::set<std::string> seen;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const std::string label = entry->ifa_name;
        std::string name = label.substr(0, label.find(':'));
        if (!seen.insert(name).second)
            continue;
        adapters.push_back(
            {std::move(name), DottedText(entry->ifa_addr), DottedText(entry->ifa_netmask)});
    }
    return adapters;
}

} // namespace quelvar

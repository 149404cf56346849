#include "netlink/BroadcastCheck.h"

#include <winsock2.h>
// After winsock2.h, whose types it needs.
#include <iphlpapi.h>

namespace quelvar {

namespace {

// The adapter list, in a block grown until it holds the whole list (an adapter may come
// between two calls); empty when the list cannot be read. Freed when it goes.
std::vector<IP_ADAPTER_INFO> ReadAdapterList() {
    std::vector<IP_ADAPTER_INFO> block(1);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG size = static_cast<ULONG>(block.size() * sizeof(IP_ADAPTER_INFO));
        const ULONG result = ::GetAdaptersInfo(block.data(), &size);
        if (result == ERROR_SUCCESS)
            return block;
        if (result != ERROR_BUFFER_OVERFLOW)
            return {};
        block.resize((size + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO));
    }
    return {};
}

} // namespace

// Every adapter as the IP Helper lists it (loopback is none), with the first entry of its
// address list. An adapter without an address lists 0.0.0.0 with the mask 0.0.0.0.
std::vector<LocalAdapter> ListLocalAdapters() {
    const std::vector<IP_ADAPTER_INFO> block = ReadAdapterList();
    std::vector<LocalAdapter> adapters;
    if (block.empty())
        return adapters;
    for (const IP_ADAPTER_INFO* adapter = block.data(); adapter != nullptr;
         adapter = adapter->Next) {
        const std::string description = adapter->Description;
        adapters.push_back({description.empty() ? adapter->AdapterName : description,
                            adapter->IpAddressList.IpAddress.String,
                            adapter->IpAddressList.IpMask.String});
    }
    return adapters;
}

} // namespace quelvar

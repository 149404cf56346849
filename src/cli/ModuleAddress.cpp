#include "cli/ModuleAddress.h"

#include "netlink/DottedAddress.h"

namespace quelvar::cli {

std::optional<std::string> ParseModuleAddress(std::string_view typed) {
    // Written out again, leading zeros gone, so that the socket connects where the text says.
    const std::optional<DottedNumbers> numbers = ReadDottedAddress(typed);
    if (!numbers)
        return std::nullopt;
    return DottedAddressText(*numbers);
}

} // namespace quelvar::cli

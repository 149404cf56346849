#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvar::cli {

// A module address typed on the command line: hexadecimal with "0x" ("0x08000000") or
// decimal, up to 0xFFFFFFFF. Nothing for any other text.
std::optional<std::uint32_t> ParseAddressOption(std::string_view text);

} // namespace quelvar::cli

/*
 * Takes the base from the prefix, then gathers digits in 64 bits, so that a value past 32 bits is
 * seen before it can wrap.
 */
#include "cli/AddressOption.h"

#include "firmware/HexText.h"

namespace quelvar::cli {

std::optional<std::uint32_t> ParseAddressOption(std::string_view text) {
    unsigned base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches an empty text and a bare "0x" alike.
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const unsigned digit = HexDigitValue(c);
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace quelvar::cli

#pragma once

#include <cstdint>
#include <optional>

namespace quelvar::modulesim {

// The module reads hexadecimal digits on its own, not with the loader's reading of files:
// a test that compares what the module took with what the loader sent must not pass
// because both sides share one reading.

// The value of a hexadecimal digit of either case; nothing for any other character.
inline std::optional<std::uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// The byte that a pair of hexadecimal digits writes; nothing when either is not a digit.
inline std::optional<std::uint8_t> HexByte(char high, char low) {
    const std::optional<std::uint8_t> h = HexDigit(high);
    const std::optional<std::uint8_t> l = HexDigit(low);
    if (!h || !l)
        return std::nullopt;
    return static_cast<std::uint8_t>(*h * 16 + *l);
}

} // namespace quelvar::modulesim

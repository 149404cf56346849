#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar {

// Digit value of every byte: 0..15 for "0"-"9", "A"-"F", "a"-"f"; kNotHexDigit for all others.
inline constexpr std::uint8_t kNotHexDigit = 0x10;

inline constexpr std::array<std::uint8_t, 256> kHexDigitValue = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotHexDigit);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}();

inline std::uint8_t HexDigitValue(char c) {
    return kHexDigitValue[static_cast<unsigned char>(c)];
}

// Value of a text of hexadecimal digits, or 0 when any character is not one (also for "").
// Texts of more than 8 digits wrap modulo 2^32.
std::uint32_t HexToInt(std::string_view text);

// Upper-case hexadecimal digits of value without leading zeros; 0 gives "0".
std::string IntToHex(std::uint32_t value);

} // namespace quelvar

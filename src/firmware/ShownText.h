#pragma once

#include <cstdint>
#include <string>

namespace quelvar {

// A character of a file as a message can show it: quoted when printable ("\"x\""), else
// named ("a space", "a tab", "byte 0x1A").
std::string ShownCharacter(char c);

// Two upper-case hexadecimal digits of the low byte of `value`.
std::string TwoHexDigits(unsigned value);

// "0x08000000": eight upper-case hexadecimal digits, or more for a value past 32 bits.
std::string HexAddress(std::uint64_t value);

// "0x08000000-0x0800001F", or one address when `last` is `first`.
std::string HexAddressRange(std::uint64_t first, std::uint64_t last);

} // namespace quelvar

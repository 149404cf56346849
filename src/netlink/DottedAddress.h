#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

// The four numbers of an IPv4 address, first number first: the order of the dotted text
// and of the address on the network.
using DottedNumbers = std::array<std::uint8_t, 4>;

// Reads "A.B.C.D": four parts of one to three decimal digits, each 0..255, and nothing else
// (no blanks, signs or other bases). A leading zero is just a digit: "010" is ten. Nothing
// for any other text.
std::optional<DottedNumbers> ReadDottedAddress(std::string_view text);

// The address written "%d.%d.%d.%d": the text the window's field and the console give the
// run, and the one spelling that every reading of an address in the program reads alike.
std::string DottedAddressText(const DottedNumbers& numbers);

} // namespace quelvar

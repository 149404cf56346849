/*
 * Spells characters, bytes and addresses for messages, with the range form built on the single
 * address.
 */
#include "firmware/ShownText.h"

#include <cinttypes>
#include <cstdio>

namespace quelvar {

std::string ShownCharacter(char c) {
    if (c == ' ')
        return "a space";
    if (c == '\t')
        return "a tab";
    // Bytes from 0x80 up fail one of the two tests whether char is signed or not, so they are
    // shown in hexadecimal.
    if (c > ' ' && c < 0x7F)
        return std::string("\"") + c + '"';
    return "byte 0x" + TwoHexDigits(static_cast<unsigned char>(c));
}

std::string TwoHexDigits(unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

std::string HexAddress(std::uint64_t value) {
    // Room for "0x", up to 16 digits and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
    return text;
}

std::string HexAddressRange(std::uint64_t first, std::uint64_t last) {
    std::string text = HexAddress(first);
    if (last != first) {
        text += '-';
        text += HexAddress(last);
    }
    return text;
}

} // namespace quelvar

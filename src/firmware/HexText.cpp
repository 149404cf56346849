/*
 * Turns hexadecimal text into a 32-bit number and back, one digit at a time.
 */
#include "firmware/HexText.h"

namespace quelvar {

std::uint32_t HexToInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        const std::uint8_t digit = HexDigitValue(c);
        if (digit == kNotHexDigit)
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

std::string IntToHex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        // Remainders come lowest digit first, so each goes in front: 47 gives F, then 2F.
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

} // namespace quelvar

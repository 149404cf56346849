/*
 * Reads and writes dotted IPv4 text strictly. The reader consumes its view from the front, part by
 * part, so whatever is left at the end decides whether the text is accepted.
 */
#include "netlink/DottedAddress.h"

namespace quelvar {

std::optional<DottedNumbers> ReadDottedAddress(std::string_view text) {
    constexpr std::size_t kMaxDigits = 3;
    constexpr unsigned kMaxNumber = 255;
    DottedNumbers numbers{};
    for (std::size_t part = 0; part < numbers.size(); ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned number = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            number = number * 10 + static_cast<unsigned>(text[digits] - '0');
            // The fourth digit ends the reading, so "0001" is refused despite its value, and a
            // long digit run cannot overflow the number.
            if (++digits > kMaxDigits)
                return std::nullopt;
        }
        if (digits == 0 || number > kMaxNumber)
            return std::nullopt;
        text.remove_prefix(digits);
        numbers[part] = static_cast<std::uint8_t>(number);
    }
    if (!text.empty())
        return std::nullopt;
    return numbers;
}

std::string DottedAddressText(const DottedNumbers& numbers) {
    std::string text;
    for (const std::uint8_t number : numbers) {
        // Empty only before the first number, so no dot leads the text.
        if (!text.empty())
            text.push_back('.');
        text += std::to_string(number);
    }
    return text;
}

} // namespace quelvar

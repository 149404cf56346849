#include "firmware/SRecordCheck.h"

#include "firmware/HexText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quelvar {

namespace {

// The digits of a record are checked 16 characters at a time, one character a lane, with
// the vector extensions of GCC and Clang (SSE2 on x86-64, NEON on ARM): the check runs
// over every character of the file. Lane sums wrap modulo 256, which is all the checksum
// needs.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLaneCount = sizeof(Lanes);
constexpr Lanes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Adds the digit values of the lanes chosen by `keep` (all bits set) to `sums`, and sets
// the lanes of `notDigits` where a chosen lane holds no hexadecimal digit.
void AddDigitValues(Lanes chars, Lanes keep, Lanes& sums, Lanes& notDigits) {
    const auto isDecimal = reinterpret_cast<Lanes>(chars - '0' < 10);
    const auto isLetter = reinterpret_cast<Lanes>((chars | 0x20) - 'a' < 6); // A-F, a-f
    notDigits |= ~(isDecimal | isLetter) & keep;
    sums += ((chars & 0xF) + (isLetter & 9)) & keep;
}

// True when `digits` (an even number of characters, at least two) holds hexadecimal digit
// pairs whose byte values add up to 0xFF modulo 256.
bool DigitPairsAddUpToFF(const char* digits, std::size_t length) {
    Lanes sums{};
    Lanes notDigits{};
    Lanes chars{};
    std::size_t done = 0;
    for (; done + kLaneCount <= length; done += kLaneCount) {
        std::memcpy(&chars, digits + done, kLaneCount);
        AddDigitValues(chars, ~Lanes{}, sums, notDigits);
    }
    const auto left = static_cast<std::uint8_t>(length - done);
    const auto added = static_cast<std::uint8_t>(kLaneCount - left);
    if (left != 0 && length >= kLaneCount) {
        // The last 16 characters, the first of which were added above. The shift is even,
        // so high and low digits keep to their lanes.
        std::memcpy(&chars, digits + length - kLaneCount, kLaneCount);
        AddDigitValues(chars, reinterpret_cast<Lanes>(kLaneIndex >= added), sums, notDigits);
    } else if (left != 0) {
        // Fewer than 16 characters: the lanes after them are left out.
        std::memcpy(&chars, digits, left);
        AddDigitValues(chars, reinterpret_cast<Lanes>(kLaneIndex < left), sums, notDigits);
    }

    // Even lanes hold high digits, odd lanes low ones.
    unsigned high = 0;
    unsigned low = 0;
    unsigned faults = 0;
    for (std::size_t lane = 0; lane < kLaneCount; lane += 2) {
        high += sums[lane];
        low += sums[lane + 1];
        faults |= notDigits[lane] | notDigits[lane + 1];
    }
    return faults == 0 && ((16 * high + low) & 0xFF) == 0xFF;
}

// Value of the digit pair at `pos`, or a value above 0xFF when either is not a digit.
unsigned PairValue(std::string_view text, std::size_t pos) {
    const unsigned high = HexDigitValue(text[pos]);
    const unsigned low = HexDigitValue(text[pos + 1]);
    if ((high | low) & kNotHexDigit)
        return 0x100;
    return high * 16 + low;
}

// The check of the record at the start of `text`, reading no further than its line end:
// the length of the exact record when it passes, 0 when it does not.
std::size_t CheckedRecordLength(std::string_view text, RecordTypes types) {
    if (text.size() < kShortestRecordText || text[0] != 'S' || !types.Has(text[1]))
        return 0;

    const unsigned byteCount = PairValue(text, 2);
    if (byteCount > 0xFF)
        return 0;
    const std::size_t exactLength = 4 + 2 * std::size_t{byteCount};
    if (text.size() <= exactLength)
        return 0;
    if (text[exactLength] != '\n' && text[exactLength] != '\r')
        return 0;

    // Every pair adds to the sum: count, address, data and checksum bytes.
    if (!DigitPairsAddUpToFF(text.data() + 2, exactLength - 2))
        return 0;
    return exactLength;
}

} // namespace

bool CheckRecordText(std::string_view text, std::string_view& record, RecordTypes types) {
    const std::size_t length = CheckedRecordLength(text, types);
    if (length == 0)
        return false;
    record = text.substr(0, length);
    return true;
}

bool CheckFirstRecord(std::string_view rest, std::string_view& record, std::size_t& textLength,
                      RecordTypes types) {
    const std::size_t length = CheckedRecordLength(rest, types);
    if (length == 0)
        return false;
    // The record passed, so none of its characters up to its line end (type, digits, CR or
    // LF) is an "S": its record text runs on to the first "S" after them, and
    // CheckRecordText would judge that text by the same characters. Only the length of the
    // text is left to check.
    std::size_t next = length + 1;
    while (next < rest.size() && rest[next] != 'S')
        ++next;
    if (next < kShortestRecordText)
        return false;
    record = rest.substr(0, length);
    textLength = next;
    return true;
}

} // namespace quelvar

#include "firmware/SRecordCheck.h"

#include "firmware/HexText.h"

#include <cstddef>
#include <cstdint>

namespace quelvar {

namespace {

constexpr std::size_t kShortestRecordText = 10;

bool IsAcceptedType(char type) {
    return type == '0' || type == '3' || type == '5' || type == '7';
}

// Value of the digit pair at `pos`, or a value above 0xFF when either is not a digit.
unsigned PairValue(std::string_view text, std::size_t pos) {
    const unsigned high = HexDigitValue(text[pos]);
    const unsigned low = HexDigitValue(text[pos + 1]);
    if ((high | low) & kNotHexDigit)
        return 0x100;
    return high * 16 + low;
}

} // namespace

bool CheckRecordText(std::string_view text, std::string_view& record) {
    if (text.size() < kShortestRecordText || text[0] != 'S' || !IsAcceptedType(text[1]))
        return false;

    const std::size_t byteCount = HexToInt(text.substr(2, 2));
    const std::size_t exactLength = 4 + 2 * byteCount;
    if (text.size() <= exactLength)
        return false;
    if (text[exactLength] != '\n' && text[exactLength] != '\r')
        return false;

    // Every pair but the last adds to the sum: the count byte, then address and data.
    const std::size_t checksumPos = exactLength - 2;
    unsigned sum = 0;
    for (std::size_t pos = 2; pos < checksumPos; pos += 2) {
        const unsigned value = PairValue(text, pos);
        if (value > 0xFF)
            return false;
        sum += value;
    }
    const unsigned checksum = PairValue(text, checksumPos);
    if (checksum > 0xFF || ((sum + checksum) & 0xFF) != 0xFF)
        return false;

    record = text.substr(0, exactLength);
    return true;
}

bool CheckRecord(std::string& record) {
    std::string_view exact;
    if (!CheckRecordText(record, exact))
        return false;
    record.resize(exact.size());
    return true;
}

} // namespace quelvar

/*
 * Writes the count as padded hex digits and closes the record with a checksum over the byte pairs
 * after its type.
 */
#include "firmware/CountRecord.h"

#include "firmware/HexText.h"

namespace quelvar {

std::string MakeCountRecord(std::uint32_t count) {
    std::string record = "S503";
    std::string digits = IntToHex(count);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    record += digits;

    // Count 3 sums 03 + 00 + 03 = 06, whose complement F9 gives "S5030003F9".
    std::uint32_t sum = 0;
    for (std::size_t pos = 2; pos + 2 <= record.size(); pos += 2)
        sum += HexToInt(record.substr(pos, 2));
    std::string checksum = IntToHex(~sum & 0xFF);
    if (checksum.size() < 2)
        checksum.insert(0, 1, '0');
    return record + checksum;
}

} // namespace quelvar

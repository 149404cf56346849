/*
 * Composes S-record lines and whole firmware texts. A data record's payload is written as
 * upper-case digits first, then MakeRecord puts the byte count before it and the checksum after
 * it. No state is kept between calls.
 */
#include "SRecordText.h"

#include "firmware/CountRecord.h"

#include <cstdio>
#include <stdexcept>

namespace quelvar::test {

namespace {

std::string Hex2(unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

unsigned ByteAt(std::string_view hex, std::size_t pos) {
    return static_cast<unsigned>(std::stoul(std::string(hex.substr(pos, 2)), nullptr, 16));
}

} // namespace

std::string MakeRecord(char type, std::string_view addressAndDataHex) {
    if (addressAndDataHex.size() % 2 != 0)
        throw std::invalid_argument("odd number of hexadecimal digits");
    // The count covers the checksum byte as well: "0000" is two bytes, so the count is 3.
    const unsigned count = static_cast<unsigned>(addressAndDataHex.size() / 2 + 1);
    unsigned sum = count;
    for (std::size_t pos = 0; pos < addressAndDataHex.size(); pos += 2)
        sum += ByteAt(addressAndDataHex, pos);
    // Hex2 keeps the low eight bits of the complement: a sum of 3 gives FC, as in "S0030000FC".
    return std::string("S") + type + Hex2(count) + std::string(addressAndDataHex) + Hex2(~sum);
}

std::string MakeDataRecord(std::uint32_t address, std::size_t dataBytes, std::uint8_t firstByte) {
    char addressHex[9];
    std::snprintf(addressHex, sizeof addressHex, "%08X", address);
    std::string payload = addressHex;
    for (std::size_t i = 0; i < dataBytes; ++i)
        payload += Hex2(static_cast<unsigned>(firstByte + i));
    return MakeRecord('3', payload);
}

std::string MakeFirmwareText(std::size_t dataRecords, std::string_view lineEnd) {
    std::string text = "S0030000FC";
    text += lineEnd;
    for (std::size_t i = 0; i < dataRecords; ++i) {
        // The first byte wraps to 0 at record 256, while the address goes on at 4096.
        text +=
            MakeDataRecord(static_cast<std::uint32_t>(i * 16), 16, static_cast<std::uint8_t>(i));
        text += lineEnd;
    }
    text += "S70500000000FA";
    text += lineEnd;
    return text;
}

std::string MakeCountText(std::uint32_t count) {
    return count == 0 ? MakeRecord('5', "0000") : MakeCountRecord(count);
}

std::string WithBadChecksum(std::string record) {
    // A '0' becomes '1' and any other digit becomes '0', so the last digit differs in each case.
    record.back() = record.back() == '0' ? '1' : '0';
    return record;
}

} // namespace quelvar::test

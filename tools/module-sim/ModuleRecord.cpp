/*
 * Parses one request text strictly into a type and its bytes, refusing it whole at the first
 * mismatch in length, digits or checksum.
 */
#include "module-sim/ModuleRecord.h"

#include "module-sim/HexDigits.h"

namespace quelvar::modulesim {

namespace {

bool IsTakenType(char type) {
    return type == '0' || type == '3' || type == '5' || type == '7';
}

} // namespace

std::optional<ModuleRecord> ReadModuleRecord(std::string_view request) {
    if (request.size() < kShortestModuleRecord || request[0] != 'S' || !IsTakenType(request[1]))
        return std::nullopt;
    const std::optional<std::uint8_t> byteCount = HexByte(request[2], request[3]);
    if (!byteCount || request.size() != 4 + 2 * std::size_t{*byteCount})
        return std::nullopt;

    ModuleRecord record;
    record.type = request[1];
    record.size = *byteCount - 1u; // at least 2: the record is at least 10 characters long
    unsigned sum = *byteCount;
    for (std::size_t i = 0; i < *byteCount; ++i) {
        const std::optional<std::uint8_t> byte = HexByte(request[4 + 2 * i], request[5 + 2 * i]);
        if (!byte)
            return std::nullopt;
        sum += *byte;
        // The checksum enters the sum but not the bytes, so at most 254 are stored, which is the
        // array's length.
        if (i < record.size)
            record.bytes[i] = *byte;
    }
    // S5030001FB passes: its length is 4 + 2 * 3 = 10, and 0x03 + 0x00 + 0x01 + 0xFB = 0xFF.
    if ((sum & 0xFF) != 0xFF)
        return std::nullopt;
    return record;
}

// An empty span gives 0; more than eight bytes would lose the highest ones.
std::uint64_t BigEndianNumber(std::span<const std::uint8_t> bytes) {
    std::uint64_t number = 0;
    for (const std::uint8_t byte : bytes)
        number = number * 256 + byte;
    return number;
}

} // namespace quelvar::modulesim

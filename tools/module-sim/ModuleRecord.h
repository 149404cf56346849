#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelvar::modulesim {

// A request as the module reads it: the record's type and the bytes that follow its byte
// count (address or count, then data), checksum left out.
struct ModuleRecord {
    char type = 0; // '0', '3', '5' or '7'
    std::array<std::uint8_t, 0xFF - 1> bytes{};
    std::size_t size = 0; // how many of `bytes` the record has: its byte count less one

    std::span<const std::uint8_t> Bytes() const { return {bytes.data(), size}; }
};

// S3 and S7 records carry 32-bit addresses.
inline constexpr std::size_t kAddressBytes = 4;

// No record the module takes is shorter: "S0", the byte count 03, two address bytes and
// the checksum.
inline constexpr std::size_t kShortestModuleRecord = 10;

// Reads `request` as exactly one record of a type the module takes (S0, S3, S5, S7): "S",
// the type, the byte count N, then N bytes as digit pairs of either case, the last the
// checksum, so that N and the N bytes add up to 0xFF modulo 256. Nothing else: a line end
// or any other character around it, or fewer than kShortestModuleRecord characters, and
// the request is not a record. Nothing when it is not one.
//
// The module's own reading, sharing nothing with the loader's check of a file's records,
// so that a fault in that check cannot hide itself by faulting the module the same way.
std::optional<ModuleRecord> ReadModuleRecord(std::string_view request);

// The number that `bytes` make, the first the most significant (addresses and counts).
std::uint64_t BigEndianNumber(std::span<const std::uint8_t> bytes);

} // namespace quelvar::modulesim

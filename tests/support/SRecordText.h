#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar::test {

// Builds well-formed S-record texts (upper-case digits, correct checksum, no line end),
// so that tests can make files of any size without hand-computed checksums.
std::string MakeRecord(char type, std::string_view addressAndDataHex);

// An S3 record of `dataBytes` bytes at `address`, the data counting up from `firstByte`.
std::string MakeDataRecord(std::uint32_t address, std::size_t dataBytes,
                           std::uint8_t firstByte = 0);

// A whole file text: "S0030000FC", `dataRecords` S3 records of 16 bytes at consecutive
// addresses, "S70500000000FA", every line ended by `lineEnd`.
std::string MakeFirmwareText(std::size_t dataRecords, std::string_view lineEnd = "\r\n");

// The S5 record counting `count` data records; also the record of count 0.
std::string MakeCountText(std::uint32_t count);

// The record with its last checksum digit changed, so that its checksum no longer fits.
std::string WithBadChecksum(std::string record);

} // namespace quelvar::test

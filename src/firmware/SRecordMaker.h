#pragma once

#include "firmware/FirmwareImage.h"
#include "firmware/UploadRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quelvar {

// Data records made from a memory image carry at most this many bytes, as the records of
// the example firmware and of common tools do.
inline constexpr std::size_t kMadeRecordDataBytes = 32;

// The S0 header record: address 0000 and the bytes of `name` (the first 252 of them, all
// that one record holds).
std::string MakeHeaderRecord(std::string_view name);

// Appends the S3 record that writes `data` (1 to 250 bytes) at `address` to `out`.
void AppendDataRecord(std::string& out, std::uint32_t address, std::string_view data);

// The S7 end record naming `entry`.
std::string MakeEndRecord(std::uint32_t entry);

// Hands `take` every record that an upload of `image` sends, in order: the header naming
// `name`, the data records of each run in address order (a count record after every
// 65535th), the count record of the data records since the last one, the end record.
// Each record is a view that lives until `take` returns.
void ForEachUploadRecord(const FirmwareImage& image, std::string_view name,
                         const std::function<void(std::string_view)>& take);

// The record list of an upload of `image`, as BuildRecordList makes it of an S-record file:
// `text` receives the records' texts one after the other, and `records` (passed empty)
// views into it.
void BuildImageRecordList(const FirmwareImage& image, std::string_view name, std::string& text,
                          UploadRecords& records);

} // namespace quelvar

#pragma once

#include <cstdint>
#include <string>

namespace quelvar {

// The largest count that one count record can carry; the record list closes a block of
// data records with a count record whenever this many have been appended.
inline constexpr std::uint32_t kMaxRecordsPerCount = 65535;

// The 10-character count record (type S5) for `count` data records, 1..65535:
// "S503", four upper-case digits of the count, two of the checksum. No line end.
std::string MakeCountRecord(std::uint32_t count);

} // namespace quelvar

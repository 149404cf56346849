#pragma once

#include "firmware/FirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvar {

// The words of the faults that the readers of line-based files (Intel HEX, S-records) find
// in the data of their lines, without the line.

// "its data at A-B run past 0xFFFFFFFF: ...": `size` bytes (at least one) from `address`.
std::string PastAddressSpaceText(std::uint64_t address, std::size_t size);

// "its data at A-B were already written by line L": two lines write the same address.
std::string LineOverlapText(const RunOverlap& overlap);

} // namespace quelvar

#pragma once

#include "module-sim/ModuleImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvar::test {

// The byte `index` of a record's digit pairs after its type (0: the byte count).
unsigned RecordByte(std::string_view record, std::size_t index);

// What S-records of any address width write, read here record by record, independently
// of the loader: the data bytes by address and the end record's address.
struct WrittenImage {
    modulesim::ModuleImage image;
    std::optional<std::uint32_t> entry;
};

// Reads `text` (one record a line, any line ends). Every record's length and checksum must
// fit, no two records may write the same address, and one end record at most may come:
// otherwise the test fails.
WrittenImage ReadSRecords(std::string_view text);

} // namespace quelvar::test

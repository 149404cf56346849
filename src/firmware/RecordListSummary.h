#pragma once

#include "firmware/UploadRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvar {

// One run of module addresses, [first, first + size).
struct AddressRange {
    std::uint64_t first = 0;
    std::uint64_t size = 0;

    std::uint64_t End() const { return first + size; }
    bool operator==(const AddressRange&) const = default;
};

// What a checked record list will write to the module.
struct RecordListSummary {
    std::size_t entries = 0;
    std::size_t dataRecords = 0;
    std::size_t countRecords = 0;
    std::uint64_t dataBytes = 0;
    // Addresses written by the data records, in ascending order, touching or
    // overlapping runs merged into one.
    std::vector<AddressRange> ranges;
};

// Summarises a list that BuildRecordList accepted. A data record with fewer than four
// address bytes (the check lets it through) carries no data and adds no range.
RecordListSummary SummarizeRecordList(const UploadRecords& records);

} // namespace quelvar

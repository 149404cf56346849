#include "firmware/RecordListSummary.h"

#include "firmware/HexText.h"

#include <algorithm>
#include <string_view>

namespace quelvar {

namespace {

constexpr std::size_t kAddressBytes = 4;

// Appends `range` to `ranges`, merging it into the last one when they touch or overlap.
void AppendMerged(std::vector<AddressRange>& ranges, const AddressRange& range) {
    if (!ranges.empty() && range.first >= ranges.back().first &&
        range.first <= ranges.back().End()) {
        ranges.back().size = std::max(ranges.back().End(), range.End()) - ranges.back().first;
        return;
    }
    ranges.push_back(range);
}

} // namespace

RecordListSummary SummarizeRecordList(const UploadRecords& records) {
    RecordListSummary summary;
    summary.entries = records.GetSize();

    // Files usually run upwards in address, so merging in file order first keeps the
    // list short; sorting and merging once more then handles any order.
    std::vector<AddressRange> inFileOrder;
    for (const std::string_view record : records) {
        if (record[1] == '5') {
            ++summary.countRecords;
            continue;
        }
        if (record[1] != '3')
            continue;
        ++summary.dataRecords;
        const std::size_t byteCount = HexToInt(record.substr(2, 2));
        if (byteCount < kAddressBytes + 2)
            continue;
        const std::uint64_t size = byteCount - kAddressBytes - 1;
        summary.dataBytes += size;
        AppendMerged(inFileOrder, {HexToInt(record.substr(4, 2 * kAddressBytes)), size});
    }

    std::sort(inFileOrder.begin(), inFileOrder.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
    for (const AddressRange& range : inFileOrder)
        AppendMerged(summary.ranges, range);
    return summary;
}

} // namespace quelvar

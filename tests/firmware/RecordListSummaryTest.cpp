/*
 * Checks the totals and the merged address ranges that SummarizeRecordList works out from lists
 * filled entry by entry, rather than built from a file text.
 */
#include "firmware/RecordListSummary.h"

#include "SRecordText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

RecordListSummary Summarize(const std::vector<std::string>& texts) {
    UploadRecords records;
    for (const std::string& text : texts)
        records.Add(text);
    return SummarizeRecordList(records);
}

TEST(RecordListSummaryTest, CountsRecordsAndMergesTouchingAndOverlappingRanges) {
    using test::MakeDataRecord;
    const std::vector<std::string> texts = {
        "S0030000FC",
        MakeDataRecord(0x1000, 16),
        MakeDataRecord(0x1010, 16),      // touches the first
        MakeDataRecord(0x0800, 32),      // before, with a gap
        MakeDataRecord(0x1018, 16),      // overlaps
        MakeDataRecord(0xFFFFFFF0, 16),  // ends at the top of the address space
        test::MakeRecord('3', "000020"), // fewer than four address bytes: no data
        "S5030006FC",
        "S70500000000FA",
    };
    const RecordListSummary summary = Summarize(texts);
    EXPECT_EQ(summary.entries, texts.size());
    // The S3 record with too few address bytes is counted too, though it adds no bytes and no
    // range.
    EXPECT_EQ(summary.dataRecords, 6u);
    EXPECT_EQ(summary.countRecords, 1u);
    // Added up per record, so the 8 bytes that overlap at 0x1018 count twice: 96 here against 88
    // in the ranges below.
    EXPECT_EQ(summary.dataBytes, 16u + 16 + 32 + 16 + 16);
    // In address order: the two touching records reach 0x1020, and the overlapping one extends
    // that to 0x1028. The last range ends at 2^32, which no longer fits in 32 bits.
    const std::vector<AddressRange> expected = {{0x0800, 32}, {0x1000, 0x28}, {0xFFFFFFF0, 16}};
    EXPECT_EQ(summary.ranges, expected);
}

TEST(RecordListSummaryTest, ADataRecordWithoutDataAddsNoRange) {
    const RecordListSummary summary =
        Summarize({"S0030000FC", test::MakeDataRecord(0x2000, 0), "S5030001FB", "S70500000000FA"});
    EXPECT_EQ(summary.dataRecords, 1u);
    EXPECT_EQ(summary.dataBytes, 0u);
    EXPECT_TRUE(summary.ranges.empty());
}

} // namespace
} // namespace quelvar

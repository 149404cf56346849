// The reader of S-record files of any address width: what it refuses, on which line, in
// which words. The images of good files are compared with objcopy's reading in
// ObjcopyConversionTest.

#include "firmware/SRecordImageReader.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

// Records with checksums worked out by hand.
const std::string H = "S0030000FC";
// 05 + 10 + 00 + 01 + 02 = 18 hex, whose complement is E7. The checksum cases below write this
// record with E8, so that nothing else in it is wrong.
const std::string S1 = "S10510000102E7";            // 01 02 at 0x1000
// Its address is the second byte of S1, so the two records together write 0x1001 twice, although
// each is good by itself.
const std::string S1Next = "S1041001AA40";          // AA at 0x1001
const std::string S1Empty = "S1031000EC";           // no data, at 0x1000
const std::string S2 = "S206020000AABB92";          // AA BB at 0x020000
// The bytes sum to 40E hex, and the complement of 0E is F1. Only the first two data bytes lie
// below the 32-bit limit; the last would land at 0x100000001.
const std::string S3Top = "S309FFFFFFFE01020304F1"; // 4 bytes at 0xFFFFFFFE
const std::string S5 = "S5030001FB";
const std::string S7 = "S70500000000FA";
const std::string S8 = "S804020000F9";
const std::string S9 = "S9031000EC";

struct Refusal {
    const char* name;
    std::string text;
    std::string fault; // "line N: what"
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class SRecordImageRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(SRecordImageRefusalTest, NamesTheLineAndWhatIsWrong) {
    const Refusal& c = GetParam();
    FirmwareImage image;
    ConversionFault fault;
    ASSERT_FALSE(ReadSRecordImage(c.text, image, fault));
    // A fault of the whole file, such as an empty one, has no place, so its text stands alone
    // without the colon.
    EXPECT_EQ(fault.place.empty() ? fault.what : fault.place + ": " + fault.what, c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SRecordImageRefusalTest,
    testing::Values(
        Refusal{"Empty", "", "the file is empty"},
        Refusal{"ChecksumOfAnS1Record", H + "\n" + "S10510000102E8\n" + S9 + "\n",
                "line 2: the checksum is E8, but the record's bytes need E7"},
        Refusal{"ChecksumOfAnS6CountRecord", H + "\n" + S1 + "\nS604000002F8\n" + S9 + "\n",
                "line 3: the checksum is F8, but the record's bytes need F9"},
        Refusal{"LinesEndedByCrAloneCrLfAndLf",
                H + "\r\r\n" + S1 + "\n\nS10510000102E8\r\n" + S9 + "\r\n",
                "line 5: the checksum is E8, but the record's bytes need E7"},
        Refusal{"NoLineEndAtTheEnd", H + "\n" + S1 + "\n" + S9,
                "line 3: the record has no line end: the file ends right after it"},
        Refusal{"ReservedTypeS4", H + "\n" + S1 + "\nS4030000FC\n" + S9 + "\n",
                "line 3: record type S4 is not accepted (only S0, S1, S2, S3, S5, S6, S7, S8 "
                "and S9 are)"},
        Refusal{"DataBeforeTheHeader", S1 + "\n" + H + "\n" + S9 + "\n",
                "line 1: an S1 data record before the S0 header record, which must come first"},
        Refusal{"EndBeforeAnyData", H + "\n" + S5 + "\n" + S9 + "\n",
                "line 3: an S9 end record before any S1, S2 or S3 data record"},
        Refusal{"SecondEndRecord", H + "\n" + S1 + "\n" + S9 + "\n" + S8 + "\n",
                "line 4: an S8 end record after the S9 end record; a file holds only one"},
        Refusal{"DataAfterTheEnd", H + "\n" + S1 + "\n" + S8 + "\n" + S2 + "\n",
                "line 4: an S2 data record after the S8 end record"},
        Refusal{"NoEndRecord", H + "\n" + S1 + "\n" + S2 + "\n\n",
                "line 3: the file ends without an S7, S8 or S9 end record"},
        Refusal{"ByteCountTooSmallForTheAddress", H + "\nS2030000FC\n" + S8 + "\n",
                "line 2: byte count 03 is too small for an S2 data record: its 3-byte address "
                "and its checksum need byte count 04"},
        Refusal{"EndRecordWithData", H + "\n" + S1 + "\nS9051000AABB85\n",
                "line 3: byte count 05 does not fit an S9 end record: its 2-byte address and "
                "its checksum need byte count 03"},
        Refusal{"DataRecordsWithoutBytes", H + "\n" + S1Empty + "\n" + S9 + "\n",
                "line 3: the file holds no data: its data records hold no bytes"},
        Refusal{"TwoLinesWriteTheSameAddress",
                H + "\n" + S1 + "\n" + S2 + "\n" + S1Next + "\n" + S9 + "\n",
                "line 4: its data at 0x00001001 were already written by line 2"},
        Refusal{"DataPast32Bits", H + "\n" + S3Top + "\n" + S7 + "\n",
                "line 2: its data at 0xFFFFFFFE-0x100000001 run past 0xFFFFFFFF: the "
                "addresses must fit in 32 bits"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelvar

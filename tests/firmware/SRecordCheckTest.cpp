/*
 * Checks CheckRecordText and MakeCountRecord against S-record texts whose answers are known. The
 * check must find a record of an accepted type at the very start of the text, with a matching
 * checksum and a line end right behind it, and hand it back as a view. A table covers single cases
 * and a sweep covers the byte counts 01 to FF. The last test feeds built S5 records back into the
 * check.
 */
#include "firmware/SRecordCheck.h"

#include "firmware/CountRecord.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

struct CheckCase {
    const char* name;
    std::string text;     // as cut from a file
    const char* expected; // the record after the check, nullptr when refused
};

// GoogleTest finds this overload through the argument's type, so it must stay in the namespace of
// CheckCase.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckRecordTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckRecordTest, AcceptsAndCutsOrRefuses) {
    const CheckCase& c = GetParam();
    std::string_view record;
    const bool accepted = CheckRecordText(c.text, record);
    // The null case has to leave here: the comparison at the end would build a string_view from
    // the null pointer, which is undefined.
    if (c.expected == nullptr) {
        EXPECT_FALSE(accepted);
        return;
    }
    ASSERT_TRUE(accepted);
    EXPECT_EQ(record, c.expected);
}

// The checksum is the complement of the low byte of the sum of count, address and data: 09 + 01 +
// 02 + 03 + 04 = 13 hex gives EC. S301FE with one CR LF is eight characters and refused as too
// short; with two it is ten and passes. S000 is padded to ten so that its length is not what
// fails. B3 is the character 3 with its top bit set; its literal is split because the escape would
// swallow the hex digits after it.
const CheckCase kCheckCases[] = {
    // Accepted, whatever follows the line end up to the next record.
    {"HeaderCrLf", "S0030000FC\r\n", "S0030000FC"},
    {"DataCrLf", "S3090000000001020304EC\r\n", "S3090000000001020304EC"},
    {"EndCrLf", "S70500000000FA\r\n", "S70500000000FA"},
    {"Lf", "S3090000000001020304EC\n", "S3090000000001020304EC"},
    {"Cr", "S3090000000001020304EC\r", "S3090000000001020304EC"},
    {"BlankLinesAfter", "S70500000000FA\r\n\r\n\r\n", "S70500000000FA"},
    {"CommentLineAfter", "S70500000000FA\n; built by hand\n", "S70500000000FA"},
    {"CountRecord", "S5030001FB\r\n", "S5030001FB"},
    {"LowerCaseDigitsKept", "S3090000000001020304ec\r\n", "S3090000000001020304ec"},
    {"LowerCaseEverywhere", "S3090000a0000a0b0c0d28\n", "S3090000a0000a0b0c0d28"},
    {"AddressWidthNotCompared", "S7030000FC\r\n", "S7030000FC"},
    {"OneByteRecordWithRoomForTen", "S301FE\r\n\r\n", "S301FE"},
    // Refused.
    {"NoLineEndAtEndOfFile", "S70500000000FA", nullptr},
    {"SpaceBeforeLineEnd", "S70500000000FA \r\n", nullptr},
    {"TabBeforeLineEnd", "S70500000000FA\t\n", nullptr},
    {"CountBeyondText", "S3150000A000\r\n", nullptr},
    {"ChecksumOffByOne", "S3090000000001020304ED\r\n", nullptr},
    {"ChecksumOffByOneDown", "S3090000000001020304EB\r\n", nullptr},
    {"TooShortOverall", "S301FE\r\n", nullptr},
    {"ZeroByteCount", "S000\r\n\r\n\r\n", nullptr},
    {"LowerCaseS", "s0030000FC\r\n", nullptr},
    {"S1", "S1030000FC\r\n", nullptr},
    {"S2", "S2040000000B\r\n", nullptr},
    {"S4", "S4030000FC\r\n", nullptr},
    {"S6", "S6030000FC\r\n", nullptr},
    {"S8", "S804000000FB\r\n", nullptr},
    {"S9", "S9030000FC\r\n", nullptr},
    {"TypeAbove0x7F",
     "S\xB3"
     "030000FC\r\n",
     nullptr},
    {"CountNotHex", "S0G30000FC\r\n", nullptr},
    {"DataNotHex", "S3090000000001020G04EC\r\n", nullptr},
    {"ChecksumNotHex", "S70500000000FG\r\n", nullptr},
    {"ByteOrderMarkFirst", "\xEF\xBB\xBFS0030000FC\r\n", nullptr},
    {"BlankFirstLine", "\r\nS0030000FC\r\n", nullptr},
    {"LineEndTooEarly", "S0030000\r\nFC\r\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Records, CheckRecordTest, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each name once, so a new case needs its own name without spaces or
                             // dashes.
                             return std::string(info.param.name);
                         });

TEST(CheckRecordTextTest, GivesAViewIntoTheTextAndLeavesTheRecordAloneOnRefusal) {
    const std::string text = "S3090000000001020304EC\r\nS7";
    std::string_view record = "untouched";
    ASSERT_TRUE(CheckRecordText(text, record));
    // Equal addresses show that nothing was copied: the record is valid only as long as the text
    // is.
    EXPECT_EQ(record.data(), text.data());
    EXPECT_EQ(record, "S3090000000001020304EC");

    std::string_view refused = "untouched";
    EXPECT_FALSE(CheckRecordText("S3090000000001020304ED\r\n", refused));
    EXPECT_EQ(refused, "untouched");
}

TEST(CheckRecordTest, EveryByteCountAgainstATextEndingJustBeforeOrAtItsLineEnd) {
    // Record texts of every claimed length, cut one character short of the line end and
    // with it: only the full one may pass, and no length may read past the text.
    for (unsigned count = 1; count <= 0xFF; ++count) {
        std::string payload;
        unsigned sum = count;
        // The count includes the checksum byte, so count - 1 payload bytes follow: none for 01,
        // one for 02, which gives S302A558 (02 + A5 = A7, complement 58).
        for (unsigned i = 0; i + 1 < count; ++i) {
            payload += "A5";
            sum += 0xA5;
        }
        char head[5];
        std::snprintf(head, sizeof head, "S3%02X", count);
        char checksum[3];
        std::snprintf(checksum, sizeof checksum, "%02X", ~sum & 0xFF);
        const std::string record = std::string(head) + payload + checksum;

        std::string_view cut;
        // The line end takes the place of the last checksum digit. The second check below pads the
        // text, so its refusal cannot rest on a lack of characters.
        const std::string truncated = record.substr(0, record.size() - 1) + "\n";
        EXPECT_FALSE(CheckRecordText(truncated, cut)) << record;
        EXPECT_FALSE(CheckRecordText(truncated + "\r\n\r\n", cut)) << record;
        EXPECT_FALSE(CheckRecordText(record, cut)) << record; // no line end
        const std::string complete = record + "\r\n\r\n\r\n";
        EXPECT_TRUE(CheckRecordText(complete, cut)) << record;
        EXPECT_EQ(cut, record);
    }
}

TEST(MakeCountRecordTest, BuildsTenCharacterRecordsThatPassTheCheck) {
    // 65535 is the most that four hex digits hold. Its bytes sum to 03 + FF + FF = 201 hex; only
    // the low byte 01 counts, so the checksum is FE.
    const struct {
        std::uint32_t count;
        const char* record;
    } cases[] = {
        {1, "S5030001FB"},   {7, "S5030007F5"},    {255, "S50300FFFD"},
        {256, "S5030100FB"}, {4096, "S5031000EC"}, {65535, "S503FFFFFE"},
    };
    for (const auto& c : cases) {
        const std::string record = MakeCountRecord(c.count);
        EXPECT_EQ(record, c.record) << c.count;
        std::string_view cut;
        EXPECT_TRUE(CheckRecordText(record + "\r\n", cut)) << record;
    }
}

} // namespace
} // namespace quelvar

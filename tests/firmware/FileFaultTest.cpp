/*
 * Checks what a refused S-record text reports: the line of the fault and words that say what is
 * wrong there. A table of spoiled texts, put together from a few good records, runs through
 * BuildRecordList once without and once with a FileFault, to show that asking for the report does
 * not change the result. Two further tests place a fault deep in a large text and show that a good
 * text leaves the report alone. The last one holds DescribeRecordTextFault against CheckRecordText
 * over thousands of slightly edited records.
 */
#include "firmware/FileFault.h"

#include "SRecordText.h"
#include "firmware/RecordList.h"
#include "firmware/RecordTextFault.h"
#include "firmware/SRecordCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using testing::HasSubstr;

// Good records to build texts from. The checksum is the complement of the low byte of the sum of
// the bytes before it: for D, in hexadecimal, 09+01+02+03+04 = 13 and FF-13 = EC. None has a line
// end, so a case can choose its own. They must stand above kFaultCases, whose strings are made
// from them at program start in the order of definition.
const std::string H = "S0030000FC";
const std::string D = "S3090000000001020304EC";
const std::string D2 = "S3090000000405060708D8";
const std::string E = "S70500000000FA";
const std::string C1 = "S5030001FB";

struct FaultCase {
    const char* name;
    std::string text;
    // Counted from 1; 0 stands for a fault that has no line, as in the empty file.
    std::size_t line;
    std::vector<std::string> words; // each must stand in the description
};

// GoogleTest finds this through the namespace of FaultCase; without it, a failure would show the
// struct as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FileFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FileFaultTest, NamesTheLineAndWhatIsWrongWithoutChangingTheDecision) {
    const FaultCase& c = GetParam();
    UploadRecords plain;
    // The reference run, without a report: the run with one must refuse as well and stop with the
    // same number of entries.
    const bool plainAccepted = BuildRecordList(c.text, plain);

    UploadRecords records;
    FileFault fault;
    EXPECT_FALSE(BuildRecordList(c.text, records, &fault));
    EXPECT_FALSE(plainAccepted);
    EXPECT_EQ(records.GetSize(), plain.GetSize());
    EXPECT_EQ(fault.line, c.line) << fault.what;
    for (const std::string& word : c.words)
        EXPECT_THAT(fault.what, HasSubstr(word));
}

// Columns count from 1 at the start of the line, not of the record: two leading spaces move the
// bad digit from 18 to 20. Byte counts are hexadecimal: 15 means 21 bytes, so the record needs 2 +
// 2 + 42 = 46 characters. "S000" has three line ends after it to reach the minimum of 10
// characters, so that its count is at fault and not its length. The S1 record has a right
// checksum, which leaves only its type to refuse. S5 records pass even before the header and after
// the end record, so the fault falls on a later line.
const FaultCase kFaultCases[] = {
    // The first record text, which need not begin with "S".
    {"Empty", "", 0, {"the file is empty"}},
    {"BlankFirstLine", "\r\n" + H + "\r\n" + D + "\r\n" + E + "\r\n", 1, {"first line is empty"}},
    {"ByteOrderMark",
     "\xEF\xBB\xBF" + H + "\r\n" + D + "\r\n" + E + "\r\n",
     1,
     {"byte order mark"}},
    {"LowerCaseFirstRecord",
     "s0030000FC\n" + D + "\n" + E + "\n",
     1,
     {"begins with \"s\" instead of \"S\""}},

    // Record checks, in the order of the characters of a record.
    {"SixteenBitDataRecord",
     H + "\n" + D + "\nS1050000AABB95\n" + E + "\n",
     3,
     {"record type S1 is not accepted", "S0, S3, S5 and S7", "32-bit"}},
    {"CommentWithUpperCaseS",
     H + "\n" + D + "\n; See notes\n" + E + "\n",
     3,
     {"record type Se is not accepted"}},
    {"TypeMissing", H + "\nS\n" + E + "\n", 2, {"line ends after \"S\"", "no record type"}},
    {"CountNotHex",
     H + "\nS3G90000000001020304EC\n" + E + "\n",
     2,
     {"byte count is not hexadecimal", "\"G\" at column 3"}},
    {"CountCutShort", H + "\nS3\n" + E + "\n", 2, {"line ends after \"S3\""}},
    {"DigitNotHex",
     H + "\nS3090000000001020Z04EC\n" + E + "\n",
     2,
     {"\"Z\" at column 18 is not a hexadecimal digit"}},
    {"DigitNotHexInARecordNotAtLineStart",
     H + "\r\n  S3090000000001020Z04EC\n" + E + "\n",
     2,
     {"\"Z\" at column 20"}},
    {"UpperCaseSInsideARecord",
     H + "\nS30900000000S1020304EC\n" + E + "\n",
     2,
     {"\"S\" at column 13 is not a hexadecimal digit"}},
    {"ShorterThanItsCount",
     H + "\n" + D + "\nS3150000A000\r\n" + E + "\r\n",
     3,
     {"shorter than its byte count", "it has 12 characters", "byte count 15 asks for 46"}},
    {"TruncatedLastLine",
     H + "\n" + D + "\nS3150000A0",
     3,
     {"it has 10 characters", "byte count 15 asks for 46"}},
    {"LongerThanItsCount",
     H + "\n" + D + "\n" + E + "7\n",
     3,
     {"byte count 05", "column 15 holds \"7\" instead of the line end"}},
    {"SpaceBeforeLineEnd", H + "\n" + D + "\n" + E + " \r\n", 3, {"column 15 holds a space"}},
    {"TabBeforeLineEnd", H + "\n" + D + "\n" + E + "\t\r\n", 3, {"column 15 holds a tab"}},
    {"NoLineEndAtTheEnd", H + "\n" + D + "\n" + E, 3, {"no line end"}},
    {"WrongChecksum",
     H + "\nS3090000000001020304ED\n" + E + "\n",
     2,
     {"checksum is ED", "bytes need EC"}},
    {"WrongLowerCaseChecksum",
     H + "\nS3090000000001020304ea\n" + E + "\n",
     2,
     {"checksum is EA", "bytes need EC"}},
    {"ZeroByteCount", "S000\r\n\r\n\r\n" + D + "\n" + E + "\n", 1, {"byte count is 00"}},
    {"RecordTooShort",
     H + "\n" + D + "\nS301FE\r\n" + E + "\r\n",
     3,
     {"take 8 characters up to the next record", "at least 10"}},
    {"LinesEndedByCrAloneCrLfAndLf",
     H + "\r\r\n" + D + "\n\nS3090000000001020304ED\n",
     5,
     {"checksum"}},

    // Order of the records.
    {"DataBeforeHeader",
     D + "\n" + H + "\n" + E + "\n",
     1,
     {"S3 data record before the S0 header"}},
    {"EndBeforeHeader", C1 + "\n" + E + "\n", 2, {"S7 end record before the S0 header"}},
    {"SecondHeader", H + "\n" + D + "\n" + H + "\n" + E + "\n", 3, {"second S0 header"}},
    {"EndBeforeData", H + "\n" + C1 + "\n" + E + "\n", 3, {"S7 end record before any S3"}},
    {"SecondEnd", H + "\n" + D + "\n" + E + "\n" + E + "\n", 4, {"second S7 end record"}},
    {"DataAfterEnd",
     H + "\n" + D + "\n" + E + "\n" + C1 + "\n" + D + "\n",
     5,
     {"S3 data record after the S7 end record"}},
    // At the end of the text: on the line of its last record.
    {"NoEndRecord", H + "\n" + D + "\n" + D2 + "\n\n", 3, {"without an S7 end record"}},
    {"OnlyCountRecords", C1 + "\n" + C1 + "\n", 2, {"no S0 header"}},
};

INSTANTIATE_TEST_SUITE_P(Files, FileFaultTest, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs each name once, which binds the names in the table.
                             return std::string(info.param.name);
                         });

TEST(FileFaultTest, PlacesAFaultDeepInALargeFile) {
    // Every line of MakeFirmwareText after the header is a data record of 46 characters.
    std::string text = test::MakeFirmwareText(70000);
    const std::size_t line = 50002;
    const std::size_t start = text.find('\n') + 1 + (line - 2) * 48;
    text.replace(start, 46, test::WithBadChecksum(text.substr(start, 46)));

    UploadRecords records;
    FileFault fault;
    ASSERT_FALSE(BuildRecordList(text, records, &fault));
    EXPECT_EQ(fault.line, line);
    EXPECT_THAT(fault.what, HasSubstr("checksum"));
}

TEST(FileFaultTest, TheListIsLeftAloneAndTheFaultUntouchedForAGoodFile) {
    const std::string text = H + "\n" + D + "\n" + E + "\n";
    UploadRecords records;
    // Filled beforehand, so that any write to the report on success would show.
    FileFault fault{7, "untouched"};
    ASSERT_TRUE(BuildRecordList(text, records, &fault));
    EXPECT_EQ(records.GetSize(), 4u);
    EXPECT_EQ(fault.line, 7u);
    EXPECT_EQ(fault.what, "untouched");
}

// The description walks the rules of the check on its own: it must find a fault exactly
// when the check refuses. Every text one edit away from a good record, alone at the end of
// a file and before a next record, puts that to the test.
TEST(DescribeRecordTextFaultTest, FindsAFaultExactlyWhenTheCheckRefuses) {
    // With these 17 characters, a good text of n characters gives itself, n deletions, 17(n + 1)
    // insertions and 17n replacements. The four texts have 12, 24, 15 and 10 characters, which
    // makes 2207 texts, each tried with and without a next record.
    const std::string alphabet = "S01357AFaf9G\r\n \t\xEF";
    // In the last one the count 01 covers nothing but the checksum FE; its two line ends bring it
    // from 6 characters to the 10 that a record must take.
    const std::string goods[] = {H + "\r\n", D + "\r\n", E + "\n", "S301FE\r\n\r\n"};
    std::vector<std::string> texts;
    for (const std::string& good : goods) {
        texts.push_back(good);
        // The position past the last character serves insertion alone, as nothing stands there to
        // delete or replace.
        for (std::size_t pos = 0; pos <= good.size(); ++pos) {
            if (pos < good.size())
                texts.push_back(std::string(good).erase(pos, 1));
            for (const char c : alphabet) {
                texts.push_back(std::string(good).insert(pos, 1, c));
                if (pos < good.size()) {
                    std::string replaced = good;
                    replaced[pos] = c;
                    texts.push_back(replaced);
                }
            }
        }
    }

    int accepted = 0;
    int refused = 0;
    for (const std::string& text : texts) {
        for (const std::string& next : {std::string(), E + "\r\n"}) {
            const std::string rest = text + next;
            // The check gets the text cut off before the next "S", while the description gets all
            // of it and must find that border itself. The search starts at 1 to pass over the
            // record's own "S"; if there is no other, find returns npos and the cut is the whole
            // text.
            const std::string_view cut = std::string_view(rest).substr(0, rest.find('S', 1));
            std::string_view record;
            const bool passes = CheckRecordText(cut, record);
            const std::string what = DescribeRecordTextFault(rest);
            EXPECT_EQ(what.empty(), passes) << testing::PrintToString(rest) << ": " << what;
            (passes ? accepted : refused) += 1;
        }
    }
    // Agreement would prove little if nearly all edits led to the same answer, so both outcomes
    // must occur often.
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 1000);
}

} // namespace
} // namespace quelvar

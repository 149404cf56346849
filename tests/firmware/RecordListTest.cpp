/*
 * Tests how BuildRecordList cuts the text of a firmware file into a list of records, which texts
 * it refuses, and where it puts count records of its own. A table of small texts fixes the
 * accepted lists and how far a refused one gets. Generated texts around multiples of 65535 data
 * records cover the count records, and thousands of randomly edited texts are run against
 * ReferenceBuild, a slower form of the same cutting. Records from the file are views into its
 * text, so the tests keep the text alive as long as the list.
 */
#include "firmware/RecordList.h"

#include "SRecordText.h"
#include "firmware/CountRecord.h"
#include "firmware/SRecordCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace quelvar {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string H = "S0030000FC";
// Byte count 09 covers four address bytes, four data bytes and the checksum. The checksum is the
// complement of the low byte of the sum: 09 + 01 + 02 + 03 + 04 is 13 hex, which gives EC.
const std::string D = "S3090000000001020304EC";
const std::string D2 = "S3090000000405060708D8";
const std::string E = "S70500000000FA";
const std::string C1 = "S5030001FB";
const std::string C2 = "S5030002FA";

std::vector<std::string> Entries(const UploadRecords& records) {
    return {records.begin(), records.end()};
}

struct ListCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected; // the whole list on success
    int failsAt;                       // -1: accepted; else the size of the list at the fault
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// its raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class BuildRecordListTest : public testing::TestWithParam<ListCase> {};

TEST_P(BuildRecordListTest, BuildsTheListOrStopsAtTheFaultyRecord) {
    const ListCase& c = GetParam();
    UploadRecords records;
    const bool accepted = BuildRecordList(c.text, records);
    if (c.failsAt < 0) {
        ASSERT_TRUE(accepted);
        EXPECT_EQ(Entries(records), c.expected);
    } else {
        EXPECT_FALSE(accepted);
        // A refused text leaves the records taken before the fault in the list, so the size tells
        // where the building stopped. The count record is not among them: SecondEnd stops at 3
        // with header, data and end, where the accepted list has 4.
        EXPECT_EQ(records.GetSize(), static_cast<std::size_t>(c.failsAt));
    }
}

const std::vector<std::string> kSmallList = {H, D, C1, E};

// A record text runs to the next upper-case S, so line ends, comments and lower-case records after
// a record belong to its text and are dropped, while a capital S in a comment starts a text of its
// own, which is refused. Count records in the file may be wrong or out of place: the list gets its
// own.
const ListCase kListCases[] = {
    {"CrLf", H + "\r\n" + D + "\r\n" + E + "\r\n", kSmallList, -1},
    {"Lf", H + "\n" + D + "\n" + E + "\n", kSmallList, -1},
    {"Cr", H + "\r" + D + "\r" + E + "\r", kSmallList, -1},
    {"BlankLinesBetween", H + "\r\n\r\n" + D + "\r\n\n\n" + E + "\r\n\r\n", kSmallList, -1},
    {"TextAfterEndWithoutUpperCaseS", H + "\n" + D + "\n" + E + "\n; end of image\n", kSmallList,
     -1},
    {"CommentLineBetween", H + "\r\n; code follows\r\n" + D + "\r\n" + E + "\r\n", kSmallList, -1},
    {"LowerCaseRecordBetween", H + "\r\ns3090000000001020304EC\r\n" + D + "\r\n" + E + "\r\n",
     kSmallList, -1},
    {"FileCountRecordsLeftOut",
     "S5030009F3\r\n" + H + "\r\nS5030005F7\r\n" + D + "\r\n" + D2 + "\r\nS5030001FB\r\n" + E +
         "\r\nS5030003F9\r\n",
     {H, D, D2, C2, E},
     -1},
    {"TwoDataRecords", H + "\n" + D + "\n" + D2 + "\n" + E + "\n", {H, D, D2, C2, E}, -1},
    {"LowerCaseDigitsKept",
     "S0030000fc\n" + D + "\nS70500000000fa\n",
     {"S0030000fc", D, C1, "S70500000000fa"},
     -1},

    {"Empty", "", {}, 0},
    {"BlankFirstLine", "\r\n" + H + "\r\n" + D + "\r\n" + E + "\r\n", {}, 0},
    {"ByteOrderMark", "\xEF\xBB\xBF" + H + "\r\n" + D + "\r\n" + E + "\r\n", {}, 0},
    {"DataBeforeHeader", D + "\n" + H + "\n" + E + "\n", {}, 0},
    {"EndFirst", E + "\n", {}, 0},
    {"OnlyCountRecords", C1 + "\n" + C1 + "\n", {}, 0},
    {"SecondHeader", H + "\n" + D + "\n" + H + "\n" + E + "\n", {}, 2},
    {"EndWithoutData", H + "\n" + E + "\n", {}, 1},
    {"SecondEnd", H + "\n" + D + "\n" + E + "\n" + E + "\n", {}, 3},
    {"DataAfterEnd", H + "\n" + D + "\n" + E + "\n" + D + "\n", {}, 3},
    {"NoEndRecord", H + "\n" + D + "\n" + D2 + "\n", {}, 3},
    {"HeaderOnly", H + "\n", {}, 1},
    {"LastLineWithoutLineEnd", H + "\n" + D + "\n" + E, {}, 2},
    {"BadChecksumInTheMiddle", H + "\n" + D + "\nS30900000004050607080B\n" + E + "\n", {}, 2},
    {"SixteenBitDataRecord", H + "\n" + D + "\nS1050000AABB95\n" + E + "\n", {}, 2},
    {"CommentWithUpperCaseS", H + "\n" + D + "\n; See notes\n" + E + "\n", {}, 2},
};

INSTANTIATE_TEST_SUITE_P(Files, BuildRecordListTest, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) {
                             // GoogleTest needs these names to be unique and free of spaces and
                             // punctuation, and so the names in the table have to be.
                             return std::string(info.param.name);
                         });

TEST(BuildRecordListTest, RecordsFromTheFileAreViewsIntoItsText) {
    const std::string text = H + "\r\n" + D + "\r\n" + E + "\r\n";
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(text, records));
    const auto inText = [&](std::string_view entry) {
        return entry.data() >= text.data() &&
               entry.data() + entry.size() <= text.data() + text.size();
    };
    EXPECT_TRUE(inText(records[0]));
    EXPECT_TRUE(inText(records[1]));
    EXPECT_FALSE(inText(records[2])); // the count record is the list's own
    EXPECT_TRUE(inText(records[3]));
}

// A copy's count records would still be views into the original's texts: the list can
// only be moved, and a moved list keeps its own records readable.
static_assert(!std::is_copy_constructible_v<UploadRecords>);
static_assert(!std::is_copy_assignable_v<UploadRecords>);
static_assert(std::is_move_constructible_v<UploadRecords>);

TEST(BuildRecordListTest, AMovedListKeepsItsOwnRecords) {
    const std::string text = H + "\r\n" + D + "\r\n" + E + "\r\n";
    // Held in an optional so that the source list can be destroyed before the moved one is read.
    // The file text stays alive, as moved[3] is still a view into it.
    std::optional<UploadRecords> built(std::in_place);
    ASSERT_TRUE(BuildRecordList(text, *built));
    // Copied, because the entry is a view into text that the list owns.
    const std::string count(built->operator[](2));
    const UploadRecords moved = std::move(*built);
    built.reset(); // the list it came from is gone
    ASSERT_EQ(moved.GetSize(), 4u);
    EXPECT_EQ(moved[2], count);
    EXPECT_EQ(moved[3], E);
}

// Data records, count records and the end record, as the list must hold them after the
// header for a file of `dataRecords` records made by MakeFirmwareText.
std::vector<std::string> ExpectedTail(std::size_t dataRecords, const std::string& text) {
    std::vector<std::string> expected;
    std::size_t sinceCount = 0;
    std::size_t pos = text.find('\n') + 1;
    for (std::size_t i = 0; i < dataRecords; ++i) {
        const std::size_t lineEnd = text.find('\r', pos);
        expected.push_back(text.substr(pos, lineEnd - pos));
        pos = lineEnd + 2;
        // The full count goes in right after the 65535th record and the counting starts again:
        // 65536 records leave 1 for the count record before the end.
        if (++sinceCount == kMaxRecordsPerCount) {
            expected.push_back("S503FFFFFE");
            sinceCount = 0;
        }
    }
    if (sinceCount != 0)
        expected.push_back(MakeCountRecord(static_cast<std::uint32_t>(sinceCount)));
    expected.push_back(E);
    return expected;
}

TEST(BuildRecordListTest, CountRecordAfterEvery65535DataRecordsAndBeforeTheEnd) {
    // 65536 gives the documented shape; whole multiples of 65535 get no count record of
    // 0, since the automatic one already stands right before the end record.
    for (const std::size_t dataRecords : {65534u, 65535u, 65536u, 131070u, 131071u}) {
        const std::string text = test::MakeFirmwareText(dataRecords);
        UploadRecords records;
        ASSERT_TRUE(BuildRecordList(text, records)) << dataRecords;
        std::vector<std::string> expected = {H};
        const std::vector<std::string> tail = ExpectedTail(dataRecords, text);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Entries(records), expected) << dataRecords;
        for (const std::string_view entry : records)
            EXPECT_NE(entry, "S5030000FC");
    }
}

TEST(BuildRecordListTest, SixtyFiveThousandFiveHundredThirtySixDataRecordsGive65540Entries) {
    const std::string text = test::MakeFirmwareText(65536);
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(text, records));
    // Header, 65535 data records, the full count, the last data record, its count and the end
    // record: 1 + 65535 + 1 + 1 + 1 + 1.
    ASSERT_EQ(records.GetSize(), 65540u);
    EXPECT_EQ(records[65536], "S503FFFFFE");
    EXPECT_EQ(records[65537].substr(0, 4), "S315");
    EXPECT_EQ(records[65538], "S5030001FB");
    EXPECT_EQ(records[65539], E);
}

// The straightforward form of the cutting: copy the rest of the text after every record.
// Quadratic, so only for small texts; the real one must give the same list and result.
bool ReferenceBuild(const std::string& text, std::vector<std::string>& list) {
    if (text.empty())
        return false;
    bool header = false, end = false, data = false;
    std::uint32_t count = 0;
    std::string rest = text;
    while (!rest.empty()) {
        // The search starts at 1 to pass over the S the current record begins with. Text before
        // the first S forms a piece of its own, which the check refuses.
        const std::size_t k = rest.find('S', 1);
        std::string record = k == std::string::npos ? rest : rest.substr(0, k);
        rest = k == std::string::npos ? std::string() : rest.substr(k);
        std::string_view exact;
        if (!CheckRecordText(record, exact))
            return false;
        // The check sets exact to the record proper, without the line end and whatever follows it,
        // so its length is where the piece is cut.
        record.resize(exact.size());
        switch (record[1]) {
        case '0':
            if (header || end || count != 0)
                return false;
            list.push_back(record);
            header = true;
            break;
        case '3':
            if (!header || end)
                return false;
            list.push_back(record);
            // Kept apart from count, which is back at 0 after 65535 records although there is
            // data.
            data = true;
            if (++count == 65535) {
                list.push_back("S503FFFFFE");
                count = 0;
            }
            break;
        case '7':
            if (!header || end || !data)
                return false;
            list.push_back(record);
            end = true;
            break;
        // The file's own count records end up here and are left out, wherever they stand.
        default:
            break;
        }
    }
    if (!header || !end)
        return false;
    // Nothing is added after the end record, so it is the last entry and end() - 1 puts the count
    // just before it. Waiting until the whole text has been accepted keeps this count out of
    // refused lists.
    if (count != 0)
        list.insert(list.end() - 1, MakeCountRecord(count));
    return true;
}

TEST(BuildRecordListTest, CutsAsTheStraightforwardCopyingFormDoesOnDamagedFiles) {
    const std::string base = "S0030000FC\r\n" + D + "\r\n" + D2 + "\n\nS5030002FA\r" + E + "\r\n";
    const std::string alphabet = "S0357\r\n FAa9s";
    // The fixed seed gives the same edits in every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t pos = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text[pos] = c;
                break;
            case 1:
                text.insert(pos, 1, c);
                break;
            default:
                text.erase(pos, 1);
                break;
            }
        }
        std::vector<std::string> expected;
        const bool expectedResult = ReferenceBuild(text, expected);
        UploadRecords records;
        ASSERT_EQ(BuildRecordList(text, records), expectedResult) << testing::PrintToString(text);
        // Compared for refused texts too: both forms must stop after the same records.
        ASSERT_EQ(Entries(records), expected) << testing::PrintToString(text);
        accepted += expectedResult ? 1 : 0;
    }
    // The edits must leave a fair share of files valid, or the comparison proves little.
    EXPECT_GT(accepted, 200);
}

} // namespace
} // namespace quelvar

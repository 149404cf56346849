// The Intel HEX reader: the records it reads, the line ends it takes, what it refuses and
// where it says the fault is, and that the pieces the file comes in change nothing.

#include "firmware/IntelHexReader.h"

#include "ImageText.h"
#include "TempDir.h"
#include "firmware/LocalCheck.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A record with its checksum: the type, the 16-bit address field and the data bytes.
std::string Record(unsigned type, unsigned offset, const std::vector<std::uint8_t>& data) {
    // The checksum covers these four bytes and the data. The count is the low byte of data.size(),
    // so data must hold at most 255 bytes for the record to be well formed; the address goes high
    // byte first.
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes)
        sum += byte;
    // The two's complement of the sum, cut to a byte, makes all bytes of the record add up to 0
    // modulo 256. For 04 00 10 00 01 02 03 04 the sum is 0x1E and the checksum 0xE2.
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string text = ":";
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// A data record of `size` bytes counting up from `first`.
std::string Data(unsigned offset, std::size_t size, std::uint8_t first = 0) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(first + i);
    return Record(0x00, offset, data);
}

// The bytes before the checksum add up to 1, so the checksum is FF. The table kRefusals is built
// from this string during static initialization, so the string must stay defined above it.
const std::string kEnd = ":00000001FF";

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char. The colon stays as it is.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The lines, each followed by LF.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What reading `text` gives when it comes in pieces of `pieceSize` characters (all at once
// for 0), as text: the image, or the fault's place and words.
std::string ReadInPieces(std::string_view text, std::size_t pieceSize = 0) {
    // The reader gets the length of the whole text up front, even when the text then comes in
    // pieces.
    IntelHexReader reader(text.size());
    // An empty text leaves pieceSize at 0, but then the loop below doesn't run; otherwise the step
    // is at least 1.
    if (pieceSize == 0)
        pieceSize = text.size();
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        // Once Feed returns false the rest is held back; Finish then gives the fault.
        if (!reader.Feed(text.substr(at, pieceSize)))
            break;
    }
    FirmwareImage image;
    ConversionFault fault;
    if (!reader.Finish(image, fault))
        return "refused: " + fault.place + ": " + fault.what;
    return test::ImageText(image);
}

// Reads `text` whole, which must be accepted.
FirmwareImage Read(std::string_view text) {
    IntelHexReader reader(text.size());
    reader.Feed(text);
    FirmwareImage image;
    ConversionFault fault;
    // A failure is reported but doesn't stop the caller, which gets the image as Finish left it.
    EXPECT_TRUE(reader.Finish(image, fault)) << fault.place << ": " << fault.what;
    return image;
}

// Every piece size, and every split into two pieces, gives what the whole text gives.
void ExpectSameInEveryPieces(const std::string& text) {
    // The result for the whole text is the standard, be it an image or a refusal, so accepted and
    // refused texts can both go through here. This doesn't show that result to be right; the
    // calling tests check that themselves.
    const std::string whole = ReadInPieces(text);
    for (std::size_t size = 1; size < text.size(); ++size)
        ASSERT_EQ(ReadInPieces(text, size), whole) << "pieces of " << size;
    // Equal pieces cut the text at the multiples of one size. A single cut at each position
    // singles out what the reader must carry over there, such as the first digit of a byte or a CR
    // whose LF is still to come.
    for (std::size_t split = 1; split < text.size(); ++split) {
        IntelHexReader reader(text.size());
        if (reader.Feed(std::string_view(text).substr(0, split)))
            reader.Feed(std::string_view(text).substr(split));
        FirmwareImage image;
        ConversionFault fault;
        const std::string read = reader.Finish(image, fault)
                                     ? test::ImageText(image)
                                     : "refused: " + fault.place + ": " + fault.what;
        ASSERT_EQ(read, whole) << "split at " << split;
    }
}

TEST(IntelHexReaderTest, ReadsEveryRecordTypeIntoRunsInAddressOrder) {
    const std::string text = Lines({
        Record(0x04, 0, {0xFF, 0xFF}),
        Data(0xFFF0, 16, 0xA0),                    // line 2: up to 0xFFFFFFFF exactly
        Record(0x02, 0, {0x10, 0x00}),             // segment 0x1000: base 0x10000
        Data(0xFFF0, 16, 0x00),                    // line 4: 0x0001FFF0
        Record(0x04, 0, {0x00, 0x02}),             // base 0x20000
        Data(0x0000, 8, 0x10),                     // line 6: goes on from line 4
        Data(0x0008, 0),                           // no data: writes nothing
        Record(0x03, 0, {0x12, 0x34, 0x56, 0x78}), // CS:IP 1234:5678
        kEnd,
    });
    const FirmwareImage image = Read(text);
    ASSERT_EQ(image.runs.size(), 2u);
    EXPECT_EQ(image.runs[0].address, 0x0001FFF0u);
    EXPECT_EQ(image.runs[0].size, 24u);
    EXPECT_EQ(image.runs[0].firstPlace, 4u);
    EXPECT_EQ(image.runs[0].lastPlace, 6u);
    std::string counting;
    for (int i = 0; i < 24; ++i)
        counting += static_cast<char>(i);
    EXPECT_EQ(image.RunBytes(image.runs[0]), counting);
    EXPECT_EQ(image.runs[1].address, 0xFFFFFFF0u);
    EXPECT_EQ(image.runs[1].size, 16u);
    EXPECT_EQ(image.runs[1].firstPlace, 2u);
    EXPECT_EQ(image.RunBytes(image.runs[1]).front(), '\xA0');
    // The segment is shifted left by 4 bits before the offset is added: 0x12340 + 0x5678 =
    // 0x179B8.
    EXPECT_EQ(image.entry, 0x12340u + 0x5678u);
    EXPECT_TRUE(image.entryGiven);
    EXPECT_EQ(image.PlaceOf(image.runs[0], 0x00020003), 6u);
    EXPECT_EQ(image.PlaceOf(image.runs[0], 0x0001FFFF), 4u);
}

TEST(IntelHexReaderTest, TakesTheStartAddressFromEitherRecordOrNone) {
    // The flag tells a missing start address from one of 0. F000:FFF0 gives 0xF0000 + 0xFFF0 =
    // 0xFFFF0. Two start records are accepted when they name the same address: 1000:2345 is
    // 0x10000 + 0x2345 = 0x12345, as the linear record before it says.
    const struct {
        const char* name;
        std::vector<std::string> starts;
        std::uint32_t entry;
        bool given;
    } cases[] = {
        {"none", {}, 0, false},
        {"linear", {Record(0x05, 0, {0x08, 0x00, 0x01, 0xC1})}, 0x080001C1, true},
        {"segment", {Record(0x03, 0, {0xF0, 0x00, 0xFF, 0xF0})}, 0xFFFF0, true},
        {"same twice",
         {Record(0x05, 0, {0x00, 0x01, 0x23, 0x45}), Record(0x03, 0, {0x10, 0x00, 0x23, 0x45})},
         0x12345,
         true},
    };
    for (const auto& c : cases) {
        // Some data must be there, as a file without any is refused.
        std::vector<std::string> lines{Data(0x0100, 4)};
        lines.insert(lines.end(), c.starts.begin(), c.starts.end());
        lines.push_back(kEnd);
        const FirmwareImage image = Read(Lines(lines));
        EXPECT_EQ(image.entry, c.entry) << c.name;
        EXPECT_EQ(image.entryGiven, c.given) << c.name;
    }
}

TEST(IntelHexReaderTest, LineEndsOfEveryKindGiveTheSameImageAndLineNumbers) {
    // Four lines: data, a blank line, data, the end-of-file record; the separators and the
    // end of the last line vary.
    const struct {
        const char* name;
        const char* ends[4];
    } cases[] = {
        {"LF", {"\n", "\n", "\n", "\n"}},
        {"CR LF", {"\r\n", "\r\n", "\r\n", "\r\n"}},
        {"CR", {"\r", "\r", "\r", "\r"}},
        {"LF then CR, CR LF", {"\n", "\r", "\r\n", "\n"}},
        {"no final line end", {"\r\n", "\n", "\r", ""}},
        {"blank lines at the end", {"\n", "\n", "\n", "\r\n\r\n\n\r"}},
    };
    const std::string first = Data(0x0000, 16);
    const std::string second = Data(0x0020, 16, 0x40);
    const std::string expected = ReadInPieces(Lines({first, "", second, kEnd}));
    ASSERT_THAT(expected, HasSubstr("places 1-1"));
    ASSERT_THAT(expected, HasSubstr("places 3-3"));
    for (const auto& c : cases) {
        // The blank line is nothing but ends[1]. LF followed by CR is two line ends, CR followed
        // by LF only one.
        const auto join = [&](const std::string& last) {
            return first + c.ends[0] + c.ends[1] + second + c.ends[2] + last + c.ends[3];
        };
        const std::string text = join(kEnd);
        EXPECT_EQ(ReadInPieces(text), expected) << c.name;
        // A fault on the last line is on line 4 whatever the line ends were.
        const std::string refused = ReadInPieces(join(":00000001FE"));
        EXPECT_THAT(refused, StartsWith("refused: line 4: the checksum is FE")) << c.name;
        ExpectSameInEveryPieces(text);
    }
}

TEST(IntelHexReaderTest, PiecesOfAnySizeGiveTheImageOfTheWholeText) {
    // Records of every length up to the longest, blank lines, CR, LF and CR LF, every
    // record type, lower-case digits.
    std::vector<std::uint8_t> longest(255);
    for (std::size_t i = 0; i < longest.size(); ++i)
        longest[i] = static_cast<std::uint8_t>(255 - i);
    const std::string text = Record(0x04, 0, {0x08, 0x00}) + "\r\n" + Data(0x0000, 1) + "\r\n\r\n" +
                             Record(0x00, 0x0001, longest) + "\n" + Data(0x0100, 32, 7) + "\r" +
                             Record(0x02, 0, {0x00, 0x10}) + "\n\n" + Data(0x0000, 3) + "\r\n" +
                             Lower(Data(0x0AB0, 4, 0xEC)) + "\n" +
                             Record(0x05, 0, {0x08, 0x00, 0x00, 0x01}) + "\r\n" + kEnd;
    const std::string whole = ReadInPieces(text);
    ASSERT_THAT(whole, StartsWith("00000100 +3"));
    ASSERT_THAT(whole, HasSubstr("00000BB0 +4 (places 9-9, at 291): EC ED EE EF\n"));
    ExpectSameInEveryPieces(text);
}

struct Refusal {
    const char* name;
    std::string text;
    const char* place;
    std::vector<std::string> words; // parts of the fault's description
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// object's raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class IntelHexRefusalTest : public testing::TestWithParam<Refusal> {};

// Through the local check of a file, as the user meets them; fed to the reader in pieces
// of every size the fault is the same.
TEST_P(IntelHexRefusalTest, NamesTheLineAndWhatIsWrongThere) {
    const Refusal& c = GetParam();
    test::TempDir dir;
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    FirmwareSource source;
    const LocalCheckOutcome outcome =
        RunLocalCheck(dir.WriteFile("firmware.hex", c.text), text, records, &fault, {}, &source);
    // A row's text must begin with a colon, blank lines aside, or the file is taken for another
    // format and the Intel HEX reader isn't what refuses it.
    EXPECT_EQ(source.format, FirmwareFormat::IntelHex);
    ASSERT_EQ(outcome, LocalCheckOutcome::BadFormat);
    // A refusal leaves no records behind, not even for the lines before the fault.
    EXPECT_EQ(records.GetSize(), 0u);
    EXPECT_EQ(fault.place, c.place);
    const std::string description = DescribeLocalCheckFault(outcome, fault);
    EXPECT_THAT(description, StartsWith(std::string(c.place) + ": "));
    for (const std::string& words : c.words)
        EXPECT_THAT(description, HasSubstr(words));
    ExpectSameInEveryPieces(c.text);
}

const Refusal kRefusals[] = {
    {"BadChecksum",
     Lines({Data(0, 16), ":0400100001020304FF", kEnd}),
     "line 2",
     {"the checksum is FF", "need E2"}},
    {"UnknownRecordType", Lines({":00000006FA", kEnd}), "line 1", {"record type 06"}},
    {"EndOfFileRecordWithData",
     Lines({Data(0, 4), Record(0x01, 0, {0x00})}),
     "line 2",
     {"type 01 (end of file) holds 0 bytes, this one 1"}},
    {"SegmentAddressOfThreeBytes",
     Lines({Record(0x02, 0, {0x10, 0x00, 0x00}), Data(0, 4), kEnd}),
     "line 1",
     {"type 02 (extended segment address) holds 2 bytes, this one 3"}},
    {"LinearAddressOfOneByte",
     Lines({Record(0x04, 0, {0x08}), Data(0, 4), kEnd}),
     "line 1",
     {"type 04 (extended linear address) holds 2 bytes, this one 1"}},
    {"StartSegmentOfTwoBytes",
     Lines({Data(0, 4), Record(0x03, 0, {0x00, 0x00}), kEnd}),
     "line 2",
     {"type 03 (start segment address) holds 4 bytes, this one 2"}},
    {"StartLinearOfFiveBytes",
     Lines({Data(0, 4), Record(0x05, 0, {0, 0, 0, 0, 0}), kEnd}),
     "line 2",
     {"type 05 (start linear address) holds 4 bytes, this one 5"}},
    {"NonHexDigitInData",
     Lines({":04001000010203G4E2", kEnd}),
     "line 1",
     {"\"G\" at column 16 is not a hexadecimal digit"}},
    {"NonHexDigitInByteCount",
     Lines({":x4001000010203G4E2", kEnd}),
     "line 1",
     {"\"x\" at column 2"}},
    {"SpaceInsideRecord",
     Lines({Data(0, 4), ":04001000 01020304E2", kEnd}),
     "line 2",
     {"a space at column 10"}},
    {"LineShorterThanByteCount",
     Lines({Data(0, 4), ":0400100001020304", kEnd}),
     "line 2",
     {"shorter than its byte count", "17 characters, byte count 04 asks for 19"}},
    {"LineEndsBeforeRecordType",
     Lines({":0400", kEnd}),
     "line 1",
     {"the line ends after 5 characters"}},
    {"LineLongerThanByteCount",
     Lines({":0400100001020304E2FF", kEnd}),
     "line 1",
     {"byte count 04", "column 20 holds \"F\" instead of the line end"}},
    {"SpaceAfterRecord", Lines({Data(0, 4) + " ", kEnd}), "line 1", {"column 20 holds a space"}},
    {"FileEndsInsideRecord",
     Lines({Data(0, 4)}) + ":040010000102",
     "line 2",
     {"the file ends inside the record", "13 characters, byte count 04 asks for 19"}},
    {"LineWithoutColon",
     Lines({Data(0, 4), "", "S00300", kEnd}),
     "line 3",
     {"the line begins with \"S\" instead of \":\""}},
    {"LineStartingWithSpace", Lines({Data(0, 4), " " + kEnd}), "line 2", {"begins with a space"}},
    {"RecordAfterEndOfFile",
     Lines({Data(0, 4), kEnd, "", Data(4, 4)}),
     "line 4",
     {"after the end-of-file record (type 01) of line 2"}},
    {"JunkAfterEndOfFile", Lines({Data(0, 4), kEnd, "\x1A"}), "line 3", {"byte 0x1A"}},
    {"NoEndOfFileRecord",
     Lines({Data(0, 16), Data(16, 16), ""}),
     "line 2",
     {"the file ends without an end-of-file record (type 01)"}},
    {"NoDataRecord",
     Lines({Record(0x04, 0, {0x08, 0x00}), Record(0x05, 0, {0x08, 0, 0, 0}), kEnd}),
     "line 3",
     {"the file holds no data"}},
    {"OnlyEmptyDataRecords", Lines({Data(0x100, 0), kEnd}), "line 2", {"the file holds no data"}},
    {"OverlapInsideOneRecord",
     Lines({Data(0x100, 16), Data(0x110, 16), Data(0x108, 4), kEnd}),
     "line 3",
     {"its data at 0x00000108-0x0000010B were already written by line 1"}},
    {"OverlapAcrossTwoRecords",
     Lines({Data(0x100, 16), Data(0x110, 16), Data(0x10C, 8), kEnd}),
     "line 3",
     {"its data at 0x0000010C-0x0000010F were already written by line 1"}},
    {"OverlapOfALowerAddressLater",
     Lines({Data(0x108, 8), Data(0x100, 16), kEnd}),
     "line 2",
     {"its data at 0x00000108-0x0000010F were already written by line 1"}},
    {"OverlapThroughBothAddressRecords",
     Lines({Record(0x04, 0, {0x00, 0x01}), Data(0x0020, 16), Record(0x02, 0, {0x10, 0x00}),
            Data(0x002F, 1), kEnd}),
     "line 4",
     {"its data at 0x0001002F were already written by line 2"}},
    {"DataPast32Bits",
     Lines({Record(0x04, 0, {0xFF, 0xFF}), Data(0xFFF8, 16), kEnd}),
     "line 2",
     {"0xFFFFFFF8-0x100000007 run past 0xFFFFFFFF"}},
    {"SecondStartAddress",
     Lines({Data(0, 4), Record(0x05, 0, {0x08, 0, 0, 0}), Record(0x03, 0, {0, 0, 0, 0}), kEnd}),
     "line 3",
     {"a second start address, 0x00000000, after 0x08000000 on line 2"}},
};

// Each row becomes a test of its own, named after it, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, IntelHexRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quelvar

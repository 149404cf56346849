// Raw binary files through the local check: read at the base the user gives, refused
// without it, when empty, or when they do not fit below 4 GiB.

#include "SRecordText.h"
#include "TempDir.h"
#include "firmware/LocalCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Fills the string with the values 0, 1, 2 and so on, starting again at 0 after 255 because the
// cast keeps only the low byte. A byte's value thus tells its offset, so the record expected 32
// bytes into the file must begin with the value 32.
std::string Counting(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// At base 0x1000, 40 bytes split into 32 at 0x1000 and 8 at 0x1020, and S7 repeats the base
// because no entry is given. At 0xFFFFFFF0, 16 bytes end exactly on 0xFFFFFFFF, and S7 carries the
// given entry instead. The Intel HEX end record stays 13 plain bytes, since a base of 0 still
// counts as given.
TEST(BinaryImageTest, MakesTheRecordsOfTheFileAtItsBase) {
    const struct {
        const char* name;
        std::string content;
        FirmwareReadOptions options;
        std::vector<std::string> records;
    } cases[] = {
        {"40 bytes",
         Counting(40),
         {0x00001000, std::nullopt},
         {test::MakeRecord('0', "0000"
                                "612E62696E"),
          test::MakeDataRecord(0x1000, 32, 0), test::MakeDataRecord(0x1020, 8, 32),
          test::MakeCountText(2), test::MakeRecord('7', "00001000")}},
        {"up to the last address, with an entry",
         Counting(16),
         {0xFFFFFFF0, 0x08000004},
         {test::MakeRecord('0', "0000"
                                "612E62696E"),
          test::MakeDataRecord(0xFFFFFFF0, 16, 0), test::MakeCountText(1),
          test::MakeRecord('7', "08000004")}},
        {"text read as bytes",
         ":00000001FF\r\n",
         {0, std::nullopt},
         {test::MakeRecord('0', "0000"
                                "612E62696E"),
          test::MakeRecord('3', "00000000"
                                "3A30303030303030314646"
                                "0D0A"),
          test::MakeCountText(1), test::MakeRecord('7', "00000000")}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        std::string text;
        UploadRecords records;
        LocalCheckFault fault;
        FirmwareSource source;
        // The file's name matters here: the S0 record expected in each case spells a.bin after two
        // zero bytes.
        ASSERT_EQ(RunLocalCheck(dir.WriteFile("a.bin", c.content), text, records, &fault, c.options,
                                &source),
                  LocalCheckOutcome::Valid)
            << c.name << ": " << fault.place << ": " << fault.what;
        EXPECT_EQ(source.format, FirmwareFormat::Binary) << c.name;
        // Comparing the whole list makes a missing, extra or misplaced record fail too.
        EXPECT_EQ(std::vector<std::string>(records.begin(), records.end()), c.records) << c.name;
    }
}

// The 17th byte from 0xFFFFFFF0 would lie at 0x100000000, one past the accepted case above. The
// six-byte content starts like the ELF magic but has a NUL where the F belongs, so it counts as
// raw binary; its length is passed explicitly because a plain literal would end at that NUL. The
// last case has its only NUL at offset 100.
TEST(BinaryImageTest, RefusesWhatCannotBeLoaded) {
    const struct {
        const char* name;
        std::string content;
        FirmwareReadOptions options;
        std::string words; // after "raw binary file: "
    } cases[] = {
        {"empty", "", {0x08000000, std::nullopt}, "the file is empty"},
        {"one byte past 32 bits",
         Counting(17),
         {0xFFFFFFF0, std::nullopt},
         "its 17 bytes at 0xFFFFFFF0 run up to 0x100000000, past 0xFFFFFFFF"},
        {"without its base",
         std::string("\x7F\x45\x4C\x00\x01\x02", 6),
         {},
         "give its load address"},
        {"without its base, NUL bytes late",
         std::string(100, 'x') + '\0',
         {},
         "the file is not text but a raw binary image"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        std::string text;
        UploadRecords records;
        LocalCheckFault fault;
        const LocalCheckOutcome outcome =
            RunLocalCheck(dir.WriteFile("image.bin", c.content), text, records, &fault, c.options);
        ASSERT_EQ(outcome, LocalCheckOutcome::BadFormat) << c.name;
        // The list is new for each case, so this shows that a refused file adds no records.
        EXPECT_EQ(records.GetSize(), 0u) << c.name;
        EXPECT_EQ(fault.place, "raw binary file") << c.name;
        const std::string description = DescribeLocalCheckFault(outcome, fault);
        EXPECT_THAT(description, StartsWith("raw binary file: ")) << c.name;
        EXPECT_THAT(description, HasSubstr(c.words)) << c.name;
    }
}

} // namespace
} // namespace quelvar

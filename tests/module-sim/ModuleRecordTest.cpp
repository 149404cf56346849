// The module's own reading of a request as one record, and the sizes of address and count
// that it then takes.

#include "module-sim/ModuleRecord.h"

#include "SRecordText.h"
#include "module-sim/ModuleBehaviour.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar::modulesim {
namespace {

struct ReadCase {
    const char* name;
    std::string request;
    char type = 0;                     // 0: the request is not a record
    std::vector<std::uint8_t> bytes{}; // between the byte count and the checksum
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleRecordReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ModuleRecordReadTest, ReadsExactlyOneRecordOfATypeTheModuleTakes) {
    const ReadCase& c = GetParam();
    const std::optional<ModuleRecord> record = ReadModuleRecord(c.request);
    if (c.type == 0) {
        EXPECT_FALSE(record.has_value()) << c.request;
        return;
    }
    ASSERT_TRUE(record.has_value()) << c.request;
    EXPECT_EQ(record->type, c.type);
    const std::span<const std::uint8_t> bytes = record->Bytes();
    EXPECT_EQ(std::vector(bytes.begin(), bytes.end()), c.bytes);
}

const std::string kData = test::MakeDataRecord(0x08000010, 3, 0xFD); // S3 08 00 00 10 FD FE FF

INSTANTIATE_TEST_SUITE_P(
    Requests, ModuleRecordReadTest,
    ::testing::Values(
        ReadCase{"Header", "S0030000FC", '0', {0, 0}},
        ReadCase{"Data", kData, '3', {0x08, 0, 0, 0x10, 0xFD, 0xFE, 0xFF}},
        ReadCase{"LowerCaseDigits", "S3090000000001020304ec", '3', {0, 0, 0, 0, 1, 2, 3, 4}},
        ReadCase{"Count", test::MakeRecord('5', "012345"), '5', {0x01, 0x23, 0x45}},
        ReadCase{"End", "S70500000000FA", '7', {0, 0, 0, 0}},
        ReadCase{"LongestRecord", test::MakeDataRecord(0, 250), '3',
                 [] {
                     std::vector<std::uint8_t> bytes(4, 0);
                     for (unsigned i = 0; i < 250; ++i)
                         bytes.push_back(static_cast<std::uint8_t>(i));
                     return bytes;
                 }()},
        ReadCase{"BadChecksum", test::WithBadChecksum(kData)},
        ReadCase{"ByteCountBeyondTheText", kData.substr(0, kData.size() - 2)},
        ReadCase{"TextBeyondTheByteCount", kData + "00"}, ReadCase{"LineEnd", kData + "\r"},
        ReadCase{"LeadingBlank", " " + kData},
        ReadCase{"NotADigitInTheData", "S3090000000001020G0400"},
        ReadCase{"NotADigitInTheByteCount", "S0G30000FC"}, ReadCase{"LowerCaseS", "s0030000FC"},
        ReadCase{"TypeTheModuleDoesNotTake", test::MakeRecord('1', "000000")},
        ReadCase{"TypeNine", test::MakeRecord('9', "0000")},
        ReadCase{"ShorterThanTenCharacters", test::MakeRecord('5', "01")}, ReadCase{"Empty", ""},
        ReadCase{"Test", "TEST"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a header and one data record, the verdict on a record whose address or count has
// one size: an address is 4 bytes, a count 2 to 4.
TEST(ModuleRecordSizeTest, AddressesOfFourBytesAndCountsOfTwoToFour) {
    const struct {
        std::string record;
        ModuleReply verdict;
    } cases[] = {
        {test::MakeRecord('5', "01"), REPLY_BAD_FORMAT},
        {test::MakeRecord('5', "0001"), REPLY_ACK},
        {test::MakeRecord('5', "000001"), REPLY_ACK},
        {test::MakeRecord('5', "00000001"), REPLY_ACK},
        {test::MakeRecord('5', "0000000001"), REPLY_BAD_FORMAT},
        {test::MakeRecord('5', "0002"), REPLY_BAD_COUNT},
        {test::MakeRecord('3', "000000"), REPLY_BAD_FORMAT},
        {test::MakeRecord('3', "00000010"), REPLY_ACK}, // an address and no data
        {test::MakeRecord('7', "000000"), REPLY_BAD_FORMAT},
        {test::MakeRecord('7', "0000000000"), REPLY_BAD_FORMAT},
        {test::MakeRecord('7', "00000000"), REPLY_BAD_COUNT}, // well formed, but uncounted data
        {test::MakeRecord('0', "0000414243"), REPLY_ACK},     // a header may carry text
    };
    for (const auto& c : cases) {
        ModuleBehaviour module;
        ASSERT_EQ(module.Handle("S0030000FC").verdict, REPLY_ACK);
        ASSERT_EQ(module.Handle(test::MakeDataRecord(0, 4)).verdict, REPLY_ACK);
        EXPECT_EQ(module.Handle(c.record).verdict, c.verdict) << c.record;
    }
}

// The bytes of the data records land at their addresses; the other records write nothing.
TEST(ModuleRecordSizeTest, DataRecordsWriteTheirBytesAtTheirAddresses) {
    ModuleBehaviour module;
    for (const std::string& record :
         {std::string("S0030000FC"), test::MakeDataRecord(0xFFFFFFFE, 2, 0xAA),
          test::MakeDataRecord(0x00000010, 3, 0x01), test::MakeDataRecord(0x00000020, 0),
          test::MakeCountText(3), std::string("S70500000000FA")})
        ASSERT_EQ(module.Handle(record).verdict, REPLY_ACK) << record;
    EXPECT_EQ(module.GetImage().ToText(), "00000010 010203\nFFFFFFFE AAAB\n");
}

} // namespace
} // namespace quelvar::modulesim

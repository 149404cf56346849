// The image the substitute module keeps of what it received, and its file format.

#include "module-sim/ModuleImage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar::modulesim {
namespace {

// Drives an image through sequences of writes and compares its text form with an expected string.
// A table test replays each row's writes, checks the text, then parses that text and expects an
// equal image, so writing, printing and reading are checked against each other. Separate tests
// cover equality whatever the order of writes, the input variants the reader accepts, and the
// texts it must refuse.
struct Write {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

struct ImageCase {
    const char* name;
    std::vector<Write> writes;
    std::string text; // the expected image, in its file format
};

// GoogleTest finds this overload by the argument's namespace and prints the row's name, where it
// would otherwise dump the parameter's contents.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleImageWriteTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ModuleImageWriteTest, KeepsTheLatestByteOfEveryAddressInJoinedRuns) {
    ModuleImage image;
    for (const Write& write : GetParam().writes)
        image.Write(write.address, write.bytes);
    EXPECT_EQ(image.ToText(), GetParam().text);

    // The text holds the same bytes, so it reads back as an equal image.
    const std::optional<ModuleImage> readBack = ModuleImage::FromText(image.ToText());
    // Stops the test here on a failed parse, since the next line dereferences the optional.
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(*readBack, image);
}

// The rows aim at the borders of runs. In BridgesTwoRuns the bytes at 0x101 to 0x103 fill the gap
// between 0x100 and 0x104, so one run is left. In LastAddressOfTheSpace the second byte lands on
// 0xFFFFFFFF, where the address after the run no longer fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Writes, ModuleImageWriteTest,
    ::testing::Values(
        ImageCase{"Nothing", {}, ""},
        ImageCase{"AppendedInOrder",
                  {{0x100, {1, 2}}, {0x102, {3}}, {0x103, {4, 5}}},
                  "00000100 0102030405\n"},
        ImageCase{"GapsStaySeparateRunsInAddressOrder",
                  {{0x200, {0xAA}}, {0x100, {0x01, 0x02}}, {0x300, {0xFF}}},
                  "00000100 0102\n00000200 AA\n00000300 FF\n"},
        ImageCase{
            "WrittenBackwardsStillJoins", {{0x102, {3}}, {0x100, {1, 2}}}, "00000100 010203\n"},
        ImageCase{
            "OverwriteInsideARun", {{0x100, {1, 2, 3, 4}}, {0x101, {9, 9}}}, "00000100 01090904\n"},
        ImageCase{
            "OverlapAcrossTheStartOfARun", {{0x102, {3, 4}}, {0x101, {8, 8}}}, "00000101 080804\n"},
        ImageCase{"BridgesTwoRuns",
                  {{0x100, {1}}, {0x104, {5}}, {0x101, {2, 3, 4}}},
                  "00000100 0102030405\n"},
        ImageCase{"CoversSeveralRuns",
                  {{0x101, {1}}, {0x103, {3}}, {0x105, {5}}, {0x100, {0, 0, 0, 0, 0, 0, 0}}},
                  "00000100 00000000000000\n"},
        ImageCase{"EmptyWriteChangesNothing", {{0x100, {1}}, {0x200, {}}}, "00000100 01\n"},
        ImageCase{"LastAddressOfTheSpace",
                  {{0xFFFFFFFE, {1, 2}}, {0xFFFFFFFD, {0}}},
                  "FFFFFFFD 000102\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleImageTest, EqualBytesMakeEqualImagesWhateverTheOrderOfWrites) {
    ModuleImage forwards;
    forwards.Write(0x10, std::vector<std::uint8_t>{1, 2});
    forwards.Write(0x12, std::vector<std::uint8_t>{3, 4});
    ModuleImage backwards;
    backwards.Write(0x12, std::vector<std::uint8_t>{3, 4});
    backwards.Write(0x10, std::vector<std::uint8_t>{1, 2});
    EXPECT_EQ(forwards, backwards);
    EXPECT_EQ(forwards.ByteCount(), 4u);

    // 0x13 already holds 4, so this changes one value and leaves the byte count at 4: equality has
    // to look at the bytes themselves.
    backwards.Write(0x13, std::vector<std::uint8_t>{5});
    EXPECT_NE(forwards, backwards);
}

// The reader is more lenient than the writer: the image prints again with upper-case digits and a
// bare line feed, so text that was accepted need not come back unchanged.
TEST(ModuleImageTest, ReadsLowerCaseDigitsAndCrLfLineEnds) {
    const std::optional<ModuleImage> image = ModuleImage::FromText("0800000a ab01\r\n");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->ToText(), "0800000A AB01\n");
}

TEST(ModuleImageTest, RefusesTextsOutsideTheFormat) {
    // In the row starting at FFFFFFFF the first byte still fits; the second would need address
    // 0x100000000.
    for (const char* text : {
             "00000100 01",     // no line end
             "0000100 01\n",    // 7-digit address
             "00000100  01\n",  // two spaces
             "00000100 012\n",  // odd digit count
             "00000100 0G\n",   // not a digit
             "00000100 \n",     // a run without bytes
             "FFFFFFFF 0102\n", // beyond the 32-bit space
             "00000100-01\n",   // no space
         })
        EXPECT_FALSE(ModuleImage::FromText(text).has_value()) << text;
}

} // namespace
} // namespace quelvar::modulesim

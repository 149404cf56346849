/*
 * Checks the conversion between hexadecimal text and numbers in both directions, up to the largest
 * 32-bit value, 0xFFFFFFFF.
 */
#include "firmware/HexText.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(HexToIntTest, ReadsDigitsOfEitherCaseAndRefusesTheWholeTextOnAnyOtherCharacter) {
    // Refused text gives 0, the same as "0" does: "1G" must not give 1, the value of the digit
    // before the G.
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"", 0},   {"0", 0},        {"fF", 255},
        {"03", 3}, {"1G", 0},       {"G1", 0},
        {" 1", 0}, {"A000", 40960}, {"FFFFFFFF", 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToHexTest, GivesUpperCaseDigitsWithoutLeadingZeros) {
    EXPECT_EQ(IntToHex(0), "0");
    EXPECT_EQ(IntToHex(9), "9");
    EXPECT_EQ(IntToHex(0xAB), "AB");
    EXPECT_EQ(IntToHex(0x100), "100");
    EXPECT_EQ(IntToHex(0xFFFFFFFFu), "FFFFFFFF");
}

} // namespace
} // namespace quelvar

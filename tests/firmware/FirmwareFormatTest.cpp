// Telling a firmware file's format by its first bytes.

#include "firmware/FirmwareFormat.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

// Rows that hold a NUL byte give an explicit length, since a string built from a plain literal
// would end at the first NUL. The literals split after "\x7F" or "\xBC" keep the escape from
// swallowing the letter that follows, which is a hexadecimal digit too.
TEST(FirmwareFormatTest, TheFirstBytesTellTheFormat) {
    // One byte short of the length looked at, so the first byte appended is the last one seen and
    // the second lies past it: text + "\x01" is Binary, while in text + "x\x01" the control byte
    // goes unseen and the result stays SRecord.
    const std::string text(kFormatSniffLength - 1, 'x');
    const struct {
        const char* name;
        std::string start;
        FirmwareFormat format;
    } cases[] = {
        {"S-record", "S00600004844521B\r\n", FirmwareFormat::SRecord},
        {"S then binary bytes", std::string("S\0\xFF\x01", 4), FirmwareFormat::SRecord},
        {"Intel HEX", ":00000001FF\r\n", FirmwareFormat::IntelHex},
        {"Intel HEX after blank lines", "\r\n\n:00000001FF\r\n", FirmwareFormat::IntelHex},
        {"ELF",
         std::string("\x7F"
                     "ELF\x01\x01\x01\0",
                     8),
         FirmwareFormat::Elf},
        {"ELF magic cut short",
         "\x7F"
         "EL",
         FirmwareFormat::Binary},
        {"NUL bytes", std::string(16, '\0'), FirmwareFormat::Binary},
        {"erased flash", std::string(64, '\xFF'), FirmwareFormat::Binary},
        {"a vector table", std::string("\x00\x20\x00\x20\xAF\x00\x00\x08", 8),
         FirmwareFormat::Binary},
        // Text of another kind is checked as an S-record file, which says what is wrong.
        {"empty", "", FirmwareFormat::SRecord},
        {"blank first line then a record", "\r\nS00600004844521B\r\n", FirmwareFormat::SRecord},
        {"a comment", "# firmware\n", FirmwareFormat::SRecord},
        {"UTF-8 text",
         "Pr\xC3\xBC"
         "fstand\n",
         FirmwareFormat::SRecord},
        {"byte order mark", "\xEF\xBB\xBFS0", FirmwareFormat::SRecord},
        {"a character cut by the end of the look", text + "\xC3", FirmwareFormat::SRecord},
        {"a control byte past the look", text + "x\x01", FirmwareFormat::SRecord},
        {"a control byte within it", text + "\x01", FirmwareFormat::Binary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectFirmwareFormat(c.start), c.format) << c.name;
}

} // namespace
} // namespace quelvar

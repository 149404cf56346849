// What any system's file names and kinds do to the reading of a firmware file: the names a
// user's files have, a folder given by mistake, a name that names nothing.

#include "TempDir.h"
#include "firmware/ConvertAdvice.h"
#include "firmware/FirmwareFile.h"
#include "platform/SystemError.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(FirmwareFileNameTest, ReadsFilesWhoseNamesNoCodePageSpells) {
    const char8_t* names[] = {
        u8"plain.S19",
        u8"Prüfstand é.S19",             // Latin-1
        u8"прошивка.S19",                // Cyrillic
        u8"固件 v2.S19",                 // CJK
        u8"mixed Ω 固件 \U0001F527.S19", // beyond the BMP: a surrogate pair on Windows
    };
    test::TempDir dir;
    for (const char8_t* name : names) {
        const std::filesystem::path path = dir.Path() / std::filesystem::path(std::u8string(name));
        const std::string content = "S0030000FC\r\n";
        std::ofstream(path, std::ios::binary) << content;
        std::string text;
        int error = 0;
        EXPECT_TRUE(ReadFirmwareFile(Utf8(path), text, &error))
            << Utf8(path) << ": " << ErrorText(error);
        EXPECT_EQ(text, content) << Utf8(path);
    }
}

TEST(FirmwareFileNameTest, RefusesFoldersAndNamesOfNothingWithTheSystemsReason) {
    test::TempDir dir;
    std::string text = "left over";
    int error = 0;
    EXPECT_FALSE(ReadFirmwareFile(Utf8(dir.Path()), text, &error));
    EXPECT_EQ(error, SystemErrors::kIsFolder);
    EXPECT_EQ(text, "left over");

    error = 0;
    EXPECT_FALSE(ReadFirmwareFile(Utf8(dir.Path() / u8"nothing é.S19"), text, &error));
    EXPECT_NE(error, 0);
    EXPECT_NE(error, SystemErrors::kIsFolder);
    const std::string reason = ErrorText(error);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_EQ(text, "left over");
}

// The command that the refusal of 16- and 24-bit records proposes, as the user would type
// it for the path as given: the output beside the file, "32" after the name's stem.
TEST(FirmwareFileNameTest, TheConvertAdviceNamesTheFileAndAThirtyTwoBitOneBesideIt) {
    const struct {
        const char* path;
        const char* command;
    } cases[] = {
        {"app.S19", "quelvar-cli convert app.S19 -o app32.S19"},
        {"/home/me/fw/app.v2.srec", "quelvar-cli convert /home/me/fw/app.v2.srec -o "
                                    "/home/me/fw/app.v232.srec"},
        {"build.d/firmware", "quelvar-cli convert build.d/firmware -o build.d/firmware32"},
        {".hidden", "quelvar-cli convert .hidden -o .hidden32"},
        {R"(C:\fw\app.mot)", R"(quelvar-cli convert C:\fw\app.mot -o C:\fw\app32.mot)"},
        {"my fw/app.S19", "quelvar-cli convert \"my fw/app.S19\" -o \"my fw/app32.S19\""},
        {"fw;rm/a.S19", "quelvar-cli convert \"fw;rm/a.S19\" -o \"fw;rm/a32.S19\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCommandAdvice(c.path),
                  std::string(c.command) + " writes a file of 32-bit records");
}

} // namespace
} // namespace quelvar

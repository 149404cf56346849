// Where Browse's file chooser starts, from whatever the path field holds.

#include "window/FileChoice.h"

#include "TempDir.h"
#include "platform/Utf8Path.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

namespace fs = std::filesystem;

// A file of that UTF-8 name in `folder`.
void MakeFile(const fs::path& folder, const std::string& utf8Name) {
    std::ofstream file(folder / PathFromUtf8(utf8Name), std::ios::binary);
    file << "S0030000FC\r\n";
    // The flush brings a write error to light before the stream closes. ASSERT_TRUE leaves only
    // this helper, so the calling test goes on after a failure.
    ASSERT_TRUE(file.flush()) << utf8Name;
}

// `path` in its UTF-8 spelling, made absolute as the chooser's start is.
std::string Absolute(const fs::path& path) {
    return Utf8FromPath(fs::absolute(path));
}

// An empty path field leaves the folder and file name empty but still gets all three filters.
// Within a pattern the parts are separated by semicolons, unlike the spaces in the description.
TEST(FileChoiceTest, TheS19FilterComesFirstThenEveryFirmwareFormatThenEveryFile) {
    const FileChoice choice = FirmwareFileChoice("");
    ASSERT_EQ(choice.filters.size(), 3u);
    EXPECT_EQ(choice.filters[0].description, "S19 Firmware Files (*.S19)");
    EXPECT_EQ(choice.filters[0].pattern, "*.S19");
    EXPECT_EQ(choice.filters[1].description, "Firmware files (*.S19 *.hex *.elf)");
    EXPECT_EQ(choice.filters[1].pattern, "*.S19;*.hex;*.elf");
    EXPECT_EQ(choice.filters[2].pattern, "*");
    EXPECT_EQ(choice.folder, "") << "the chooser's own default";
    EXPECT_EQ(choice.fileName, "");
}

// Each row makes its files, puts the field's path under the temporary folder and checks where the
// chooser would start. The existing fw/app.S19 gives folder fw and name app.S19; for the absent
// fw/new.S19 the folder stays and the name is empty; for gone/app.S19 both are empty.
TEST(FileChoiceTest, ThePathLeadsToItsFolderAndToItsFileWhenThatIsThere) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::string folderName; // a folder made in the temporary one; empty: none
        std::string fileName;   // a file made in that folder; empty: none
        std::string field;      // relative to the temporary folder
        std::string folder;     // the chooser's start, relative to it; "-": none
        std::string chosen;
    } rows[] = {
        {"an existing file", "fw", "app.S19", "fw/app.S19", "fw", "app.S19"},
        {"a missing file in an existing folder", "fw", "", "fw/new.S19", "fw", ""},
        {"a folder", "fw", "", "fw", "fw", ""},
        {"a missing folder", "", "", "gone/app.S19", "-", ""},
        {"a Cyrillic file", "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
         "\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.S19",
         "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/"
         "\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.S19",
         "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
         "\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.S19"},
        {"a CJK file", "\xE5\x9B\xBA\xE4\xBB\xB6", "\xE7\xA8\x8B\xE5\xBA\x8F.S19",
         "\xE5\x9B\xBA\xE4\xBB\xB6/\xE7\xA8\x8B\xE5\xBA\x8F.S19", "\xE5\x9B\xBA\xE4\xBB\xB6",
         "\xE7\xA8\x8B\xE5\xBA\x8F.S19"},
        {"a missing CJK file", "\xE5\x9B\xBA\xE4\xBB\xB6", "",
         "\xE5\x9B\xBA\xE4\xBB\xB6/\xE6\x96\xB0.S19", "\xE5\x9B\xBA\xE4\xBB\xB6", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one temporary folder, so fw and its app.S19 remain from the first row,
        // and create_directories accepts a folder that exists. The rows for missing files
        // therefore need names that no earlier row has made.
        if (!row.folderName.empty())
            fs::create_directories(dir.Path() / PathFromUtf8(row.folderName));
        if (!row.fileName.empty())
            MakeFile(dir.Path() / PathFromUtf8(row.folderName), row.fileName);

        const std::string field = Utf8FromPath(dir.Path() / PathFromUtf8(row.field));
        const FileChoice choice = FirmwareFileChoice(field);

        if (row.folder == "-") {

            EXPECT_EQ(choice.folder, "");

        } else
            EXPECT_EQ(choice.folder, Absolute(dir.Path() / PathFromUtf8(row.folder)));
        EXPECT_EQ(choice.fileName, row.chosen);
        EXPECT_EQ(choice.filters.size(), 3u);
        // The names go back into the file system as they came.
        if (!choice.fileName.empty()) {
            // Both parts, turned back from UTF-8, must name the real file; a wrong conversion of
            // the Cyrillic or CJK names would fail here.
            EXPECT_TRUE(
                fs::is_regular_file(PathFromUtf8(choice.folder) / PathFromUtf8(choice.fileName)));
        }
    }
}

TEST(FileChoiceTest, ARelativePathLeadsFromTheWorkingFolder) {
    test::TempDir dir;
    MakeFile(dir.Path(), "app.S19");
    // The working folder belongs to the whole process, so it is put back before the checks and
    // later tests start from the usual one. The choice has to be made in between, and its folder
    // must be absolute to stay right afterwards.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    const FileChoice choice = FirmwareFileChoice("app.S19");
    fs::current_path(before);
    EXPECT_EQ(choice.folder, Absolute(dir.Path()));
    EXPECT_EQ(choice.fileName, "app.S19");
}

} // namespace
} // namespace quelvar

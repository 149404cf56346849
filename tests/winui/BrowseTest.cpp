// Browse: the system's file-open dialog, started where the path in the field leads, with
// the firmware filters; its choice replaces the path, cancelling leaves it.

#include "DialogWatcher.h"
#include "TempDir.h"
#include "WindowDriver.h"
#include "windows/WideText.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
// clang-format on

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::Item;
using test::Text;

// The file-open dialog as the user finds it.
struct SeenChooser {
    std::string caption;
    std::vector<std::string> filters; // the file type list
    std::string filter;               // the type chosen
    std::string folder;               // where it opened
    std::string fileName;             // the name filled in
};

std::string ListEntry(HWND list, LRESULT index) {
    std::wstring text(static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    return Utf8Text(text);
}

// A text the dialog hands out by one of its own messages (CDM_GET...).
std::string DialogText(HWND chooser, UINT message) {
    std::wstring text(32768, L'\0');
    const auto length = ::SendMessageW(chooser, message, static_cast<WPARAM>(text.size()),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) - 1 : 0);
    return Utf8Text(text);
}

SeenChooser ReadChooser(HWND chooser) {
    SeenChooser seen;
    seen.caption = Text(chooser);
    const HWND types = ::GetDlgItem(chooser, cmb1);
    const auto count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index)
        seen.filters.push_back(ListEntry(types, index));
    seen.filter = ListEntry(types, ::SendMessageW(types, CB_GETCURSEL, 0, 0));
    seen.folder = DialogText(chooser, CDM_GETFOLDERPATH);
    seen.fileName = DialogText(chooser, CDM_GETSPEC);
    return seen;
}

// The chooser answered as the user would: by Cancel, or by a file name typed and OK.
void Answer(HWND chooser, const std::wstring& typedName) {
    if (typedName.empty()) {
        ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    ::SendMessageW(chooser, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(typedName.c_str()));
    ::SendMessageW(chooser, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(typedName.c_str()));
    ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
}

std::string PathText(const std::filesystem::path& path) {
    return Utf8Text(path.wstring());
}

TEST(BrowseTest, OpensWhereThePathLeadsAndReplacesItOnlyWhenConfirmed) {
    test::TempDir dir;
    const std::string main = dir.WriteFile("main.S19", "S0030000FC\r\n");
    dir.WriteFile("spare.s19", "S0030000FC\r\n");
    const std::string folder = PathText(dir.Path());
    const struct {
        const char* name;
        std::string field;
        std::wstring typed; // empty: cancelled
        std::string expectedFolder;
        std::string expectedName;
        std::string expectedField;
    } cases[] = {
        {"a file, cancelled", main, L"", folder, "main.S19", main},
        {"a file, another chosen", main, L"spare.s19", folder, "main.S19",
         PathText(dir.Path() / "spare.s19")},
        {"a folder, a file chosen", folder, L"main.S19", folder, "", main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelvarDlg window;
        test::CreateAndShow(window);
        ::SetWindowTextW(Item(window, IDC_FILE_PATH), WideText(c.field).c_str());
        std::vector<SeenChooser> seen;
        bool windowDisabled = false;
        {
            const test::DialogWatcher watcher(
                ::GetCurrentThreadId(),
                [&](HWND chooser) {
                    seen.push_back(ReadChooser(chooser));
                    windowDisabled = !::IsWindowEnabled(window.Handle());
                    Answer(chooser, c.typed);
                },
                window.Handle());
            test::Click(Item(window, IDC_BROWSE)); // returns once the chooser has closed
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].filters, (std::vector<std::string>{"S19 Firmware Files (*.S19)",
                                                             "Firmware files (*.S19 *.hex *.elf)",
                                                             "All files (*)"}));
        EXPECT_EQ(seen[0].filter, "S19 Firmware Files (*.S19)");
        EXPECT_EQ(seen[0].folder, c.expectedFolder);
        EXPECT_EQ(seen[0].fileName, c.expectedName);
        EXPECT_TRUE(windowDisabled) << "the chooser is modal over the window";
        EXPECT_EQ(Text(Item(window, IDC_FILE_PATH)), c.expectedField);
    }
}

} // namespace
} // namespace quelvar

#include "winui/FileOpenDialog.h"

#include "windows/WideText.h"

// clang-format off
#include <windows.h>
#include <commdlg.h>
// clang-format on

#include <string_view>

namespace quelvar {

namespace {

// Room for a path of the longest length the system allows, not just MAX_PATH.
constexpr std::size_t kPathRoom = 32768;

// The filters as the dialog takes them: each description and pattern ended by a NUL, and
// one more NUL at the end.
std::wstring FilterList(const FileChoice& choice) {
    std::wstring list;
    for (const FileFilter& filter : choice.filters) {
        list += WideText(filter.description);
        list += L'\0';
        list += WideText(filter.pattern);
        list += L'\0';
    }
    list += L'\0';
    return list;
}

} // namespace

std::optional<std::string> ChooseFileToOpen(HWND owner, const FileChoice& choice) {
    const std::wstring filters = FilterList(choice);
    const std::wstring folder = WideText(choice.folder);
    std::wstring path = WideText(choice.fileName);
    path.resize(kPathRoom, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                   OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    if (!::GetOpenFileNameW(&dialog))
        return std::nullopt;
    return Utf8Text(std::wstring_view(path.c_str()));
}

} // namespace quelvar

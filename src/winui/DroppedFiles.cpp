#include "winui/DroppedFiles.h"

#include "windows/WideText.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace quelvar {

std::vector<std::string> DroppedFiles(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        // The length first: a path may be longer than MAX_PATH.
        const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, index, path.data(), length + 1));
        paths.push_back(Utf8Text(path));
    }
    return paths;
}

} // namespace quelvar

#pragma once

#include <filesystem>
#include <string>

namespace quelvar {

// Our paths are UTF-8 text on every system; the file system library's own narrow strings
// are the system's code page on Windows. These go through the UTF-8 forms instead.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace quelvar

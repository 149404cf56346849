#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quelvar::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes `content` byte for byte to a file of this folder and returns its path.
    std::string WriteFile(const std::string& name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

} // namespace quelvar::test

/*
 * Gives tests a folder of their own and whole-file input and output. The constructor claims the
 * folder, WriteFile fills it, and the destructor removes it. Files are opened in binary mode both
 * ways, so line ends come back as written.
 */
#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace quelvar::test {

// A new folder of a random name, made by this call alone (create_directory fails on a
// folder that is there), on any system.
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "quelvar-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        std::error_code error;
        // False means that the name is taken or that the folder cannot be made; both lead to
        // another random name, up to 100 times.
        if (std::filesystem::create_directory(base / name, error)) {
            m_path = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failure here instead of throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::WriteFile(const std::string& name, std::string_view content) const {
    const std::filesystem::path path = m_path / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Without the flush, a write error could stay hidden in the stream's buffer until the file is
    // closed.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace quelvar::test

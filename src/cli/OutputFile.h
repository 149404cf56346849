#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quelvar::cli {

// A file written in full or not at all: the text goes to a scratch file beside it, which
// takes the file's place only once everything has been written (Commit); otherwise the
// scratch file is removed, and a file that was there before stays as it was.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // `path` is UTF-8. False, with the system's reason in `reason`, when the scratch file
    // cannot be made.
    bool Open(const std::string& path, std::string& reason);

    // Buffered; false once any write has failed.
    bool Write(std::string_view text);

    // Puts the file in place. False, with the reason, when the last writes or the
    // replacement failed.
    bool Commit(std::string& reason);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_scratch;
    std::ofstream m_stream;
    int m_writeError = 0; // the system's error of the first write that failed
    bool m_committed = false;
};

} // namespace quelvar::cli

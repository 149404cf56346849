#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace quelvar::cli {

// A stream that the runs of several modules write to side by side: each write is whole
// lines, written and flushed at once under a lock, so that lines of two runs never mix.
// Each run marks its lines with its module's name when the stream is not a terminal.
class SharedOutput {
public:
    explicit SharedOutput(std::FILE* file) : m_file(file) {}
    SharedOutput(const SharedOutput&) = delete;
    SharedOutput& operator=(const SharedOutput&) = delete;

    // Writes `lines` (each ending with a line feed) with `prefix` in front of each of them.
    void WriteLines(std::string_view prefix, std::string_view lines);

    // Writes `lines` as they are, flushed at once when `flush`.
    void Write(const std::string& lines, bool flush = true);

    std::FILE* File() const { return m_file; }

private:
    std::FILE* m_file;
    std::mutex m_mutex;
};

// "[COM3] ": how a module's lines are marked on a shared stream.
std::string LinePrefix(const std::string& targetName);

} // namespace quelvar::cli

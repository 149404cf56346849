/*
 * WriteLines assembles the marked block before handing it to Write, so the lock is taken once and
 * another run cannot get between its lines.
 */
#include "cli/SharedOutput.h"

namespace quelvar::cli {

void SharedOutput::WriteLines(std::string_view prefix, std::string_view lines) {
    std::string marked;
    marked.reserve(lines.size() + prefix.size() * 4);
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        // The line feed stays with its line; a last line without one runs to the end of the text.
        const std::size_t next = end == std::string_view::npos ? lines.size() : end + 1;
        marked.append(prefix);
        marked.append(lines.substr(start, next - start));
        start = next;
    }
    Write(marked);
}

void SharedOutput::Write(const std::string& lines, bool flush) {
    const std::lock_guard lock(m_mutex);
    std::fwrite(lines.data(), 1, lines.size(), m_file);
    // Still under the lock, so the block is flushed before another write starts.
    if (flush)
        std::fflush(m_file);
}

std::string LinePrefix(const std::string& targetName) {
    std::string prefix = "[";
    prefix += targetName;
    prefix += "] ";
    return prefix;
}

} // namespace quelvar::cli

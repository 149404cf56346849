/*
 * Streams text into a ".part" sibling of the target and renames it over the target at the end.
 * Open comes first, then the writes, then Commit; the destructor deletes the scratch file unless
 * Commit succeeded. A failed write's errno is kept in m_writeError, because later calls may change
 * it before Commit reports it.
 */
#include "cli/OutputFile.h"

#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <system_error>

namespace quelvar::cli {

OutputFile::~OutputFile() {
    if (m_committed || m_scratch.empty())
        return;
    // Closed first, because Windows may refuse to remove an open file.
    m_stream.close();
    std::error_code ignored;
    std::filesystem::remove(m_scratch, ignored);
}

bool OutputFile::Open(const std::string& path, std::string& reason) {
    m_path = PathFromUtf8(path);
    m_scratch = m_path;
    m_scratch += ".part";
    errno = 0;
    m_stream.open(m_scratch, std::ios::binary | std::ios::trunc);
    if (!m_stream) {
        reason = errno != 0 ? ErrorText(errno) : "it cannot be created";
        // An empty scratch path tells the destructor that there is nothing to remove.
        m_scratch.clear();
        return false;
    }
    return true;
}

bool OutputFile::Write(std::string_view text) {
    if (!m_stream)
        return false;
    errno = 0;
    m_stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!m_stream)
        m_writeError = errno;
    return static_cast<bool>(m_stream);
}

bool OutputFile::Commit(std::string& reason) {
    if (m_writeError != 0) {
        reason = ErrorText(m_writeError);
        return false;
    }
    errno = 0;
    m_stream.close();
    // Closing flushes the buffer, so a full disk may show only here. A write that failed with
    // errno 0 also ends here, as close does not clear the stream's failed state.
    if (!m_stream) {
        const int error = m_writeError != 0 ? m_writeError : errno;
        reason = error != 0 ? ErrorText(error) : "writing failed";
        return false;
    }
    std::error_code error;
    std::filesystem::rename(m_scratch, m_path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    m_committed = true;
    return true;
}

} // namespace quelvar::cli

#include "firmware/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

void ReadOnlyFile::Close() {
    if (m_handle != -1)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
    m_opened.reset();
}

bool ReadOnlyFile::Open(const std::string& path, std::size_t& length, int& error) {
    Close();
    // Non-blocking, so that a FIFO opens at once instead of waiting for a writer; regular
    // files ignore the flag.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) {
        error = errno;
        return false;
    }
    m_handle = file;

    struct stat status {};
    if (::fstat(file, &status) != 0) {
        error = errno;
        Close();
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
        Close();
        return false;
    }
    // Only a regular file has a length; anything else reads as empty, like a file of 0 bytes.
    length = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    m_opened = StampNow();
    return true;
}

std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::StampNow() const {
    struct stat status {};
    if (::fstat(static_cast<int>(m_handle), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Stamp{status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

std::int64_t ReadOnlyFile::Read(char* into, std::size_t size, int& error) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_handle), into, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

} // namespace quelvar

#include "firmware/FirmwareFile.h"

#include "firmware/HugePages.h"
#include "posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

// Stores `code` in `error`, when asked for, and fails.
bool Fail(int* error, int code) {
    if (error != nullptr)
        *error = code;
    return false;
}

// Reads up to `length` bytes; a file that shrank meanwhile gives what it still holds.
bool ReadUpTo(int fd, std::size_t length, std::string& content, int* error) {
    try {
        content.reserve(length);
        PreferHugePages(content.data(), length);
        content.resize(length);
    } catch (const std::bad_alloc&) {
        return Fail(error, ENOMEM);
    } catch (const std::length_error&) {
        return Fail(error, EFBIG);
    }

    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, content.data() + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(error, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return true;
}

} // namespace

bool ReadFirmwareFile(const std::string& path, std::string& text, int* error) {
    // Non-blocking, so that a FIFO picked by mistake opens at once (and reads as empty)
    // instead of waiting for a writer; regular files ignore the flag.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsValid())
        return Fail(error, errno);

    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return Fail(error, errno);
    if (S_ISDIR(status.st_mode))
        return Fail(error, EISDIR);
    // Only a regular file has a length; anything else reads as empty, like a file of 0 bytes.
    const std::size_t length =
        S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;

    std::string content;
    if (!ReadUpTo(file.Get(), length, content, error))
        return false;

    if (const std::size_t nul = content.find('\0'); nul != std::string::npos)
        content.resize(nul);
    text.swap(content);
    return true;
}

} // namespace quelvar

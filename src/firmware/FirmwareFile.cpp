#include "firmware/FirmwareFile.h"

#include "firmware/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

// Large enough that reading a large file costs no more than reading it at once; small
// enough that a file refused at its start costs little memory.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Stores `code` in `error` and fails.
bool Fail(int& error, int code) {
    error = code;
    return false;
}

} // namespace

bool FirmwareFileReader::Open(const std::string& path, int& error) {
    // Non-blocking, so that a FIFO picked by mistake opens at once (and reads as empty)
    // instead of waiting for a writer; regular files ignore the flag.
    m_file.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!m_file.IsValid())
        return Fail(error, errno);

    struct stat status {};
    if (::fstat(m_file.Get(), &status) != 0) {
        error = errno;
        m_file.Reset();
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        m_file.Reset();
        return Fail(error, EISDIR);
    }
    // Only a regular file has a length; anything else reads as empty, like a file of 0 bytes.
    m_length = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    m_left = m_length;
    m_roomReserved = false;
    return true;
}

bool FirmwareFileReader::ReadMore(std::string& text, int& error) {
    error = 0;
    if (!m_file.IsValid())
        return false;
    if (!m_roomReserved) {
        try {
            text.reserve(text.size() + m_left);
        } catch (const std::bad_alloc&) {
            m_file.Reset();
            return Fail(error, ENOMEM);
        } catch (const std::length_error&) {
            m_file.Reset();
            return Fail(error, EFBIG);
        }
        PreferHugePages(text.data() + text.size(), m_left);
        m_roomReserved = true;
    }

    // Within the room reserved: the text stays where it is.
    const std::size_t start = text.size();
    const std::size_t piece = std::min(m_left, kPieceSize);
    text.resize(start + piece);
    std::size_t got = 0;
    bool fileEnded = false;
    while (got < piece) {
        const ssize_t n = ::read(m_file.Get(), text.data() + start + got, piece - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            text.resize(start + got);
            m_file.Reset();
            return false;
        }
        if (n == 0) {
            fileEnded = true; // the file shrank meanwhile: the text is what it still holds
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(start + got);
    m_left -= got;

    // The text ends at the first NUL byte: nothing after it counts.
    if (const void* nul = std::memchr(text.data() + start, '\0', got)) {
        text.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
        fileEnded = true;
    }
    if (fileEnded || m_left == 0) {
        m_file.Reset();
        return false;
    }
    return true;
}

bool ReadFirmwareFile(const std::string& path, std::string& text, int* error) {
    int failure = 0;
    FirmwareFileReader file;
    std::string content;
    if (file.Open(path, failure)) {
        while (file.ReadMore(content, failure)) {
        }
    }
    if (failure != 0) {
        if (error != nullptr)
            *error = failure;
        return false;
    }
    text.swap(content);
    return true;
}

} // namespace quelvar

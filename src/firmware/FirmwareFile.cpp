#include "firmware/FirmwareFile.h"

#include "firmware/HugePages.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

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
    if (!m_file.Open(path, m_length, error))
        return false;
    m_left = m_length;
    m_roomReserved = false;
    return true;
}

bool FirmwareFileReader::ReadMore(std::string& text, int& error) {
    error = 0;
    if (!m_file.IsOpen())
        return false;
    if (!m_roomReserved) {
        try {
            text.reserve(text.size() + m_left);
        } catch (const std::bad_alloc&) {
            m_file.Close();
            return Fail(error, SystemErrors::kOutOfMemory);
        } catch (const std::length_error&) {
            m_file.Close();
            return Fail(error, SystemErrors::kFileTooLarge);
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
        const std::int64_t n = m_file.Read(text.data() + start + got, piece - got, error);
        if (n < 0) {
            text.resize(start + got);
            m_file.Close();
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
        m_file.Close();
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

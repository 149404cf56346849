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

bool FirmwareFileReader::ReserveRoom(std::string& text, std::size_t extra, int& error) {
    try {
        text.reserve(text.size() + extra + m_left);
    } catch (const std::bad_alloc&) {
        m_file.Close();
        return Fail(error, SystemErrors::kOutOfMemory);
    } catch (const std::length_error&) {
        m_file.Close();
        return Fail(error, SystemErrors::kFileTooLarge);
    }
    PreferHugePages(text.data() + text.size(), extra + m_left);
    m_roomReserved = true;
    return true;
}

bool FirmwareFileReader::ReadMore(std::string& text, int& error) {
    error = 0;
    if (!m_file.IsOpen())
        return false;
    if (!m_roomReserved && !ReserveRoom(text, 0, error))
        return false;

    // Within the room reserved: the text stays where it is.
    const std::size_t start = text.size();
    const std::size_t piece = std::min(m_left, kPieceSize);
    text.resize(start + piece);
    bool fileEnded = false;
    const std::int64_t n = ReadUpTo(text.data() + start, piece, fileEnded, error);
    if (n < 0) {
        text.resize(start);
        return false;
    }
    const auto got = static_cast<std::size_t>(n);
    text.resize(start + got);

    // The text ends at the first NUL byte: nothing after it counts.
    const void* nul = m_endAtNul ? std::memchr(text.data() + start, '\0', got) : nullptr;
    if (nul != nullptr) {
        text.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
        fileEnded = true;
    }
    if (fileEnded || m_left == 0)
        return Finish(error);
    return true;
}

bool FirmwareFileReader::Finish(int& error) {
    // A program that wrote the file meanwhile may have left any part of what was read
    // half-written.
    if (!m_file.Unchanged())
        error = SystemErrors::kFileChanged;
    m_file.Close();
    return false;
}

std::int64_t FirmwareFileReader::ReadUpTo(char* into, std::size_t size, bool& fileEnded,
                                          int& error) {
    std::size_t got = 0;
    while (got < size) {
        const std::int64_t n = m_file.Read(into + got, size - got, error);
        if (n < 0) {
            m_file.Close();
            return -1;
        }
        if (n == 0) {
            fileEnded = true; // the file shrank meanwhile: the text is what it still holds
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    m_left -= got;
    return static_cast<std::int64_t>(got);
}

bool FirmwareFileReader::ReadPiece(std::string& piece, int& error) {
    error = 0;
    piece.clear();
    if (!m_file.IsOpen())
        return false;
    piece.resize(std::min(m_left, kPieceSize));
    bool fileEnded = false;
    const std::int64_t got = ReadUpTo(piece.data(), piece.size(), fileEnded, error);
    piece.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    if (got < 0)
        return false;
    if (fileEnded || m_left == 0)
        return Finish(error);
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

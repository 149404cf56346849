#include "firmware/ReadOnlyFile.h"

#include "platform/SystemError.h"
#include "windows/WideText.h"

#include <algorithm>
#include <windows.h>

namespace quelvar {

namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

void ReadOnlyFile::Close() {
    if (m_handle != -1)
        ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
    m_opened.reset();
}

// The wide call: the name may hold characters that the system's code page cannot spell.
bool ReadOnlyFile::Open(const std::string& path, std::size_t& length, int& error) {
    Close();
    const std::wstring name = WideText(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = SystemErrors::kIsFolder;
        return false;
    }
    // Not shared: the open fails (ERROR_SHARING_VIOLATION) while another program has the
    // file open, such as a build still writing it, and nobody can open it while it is read.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(::GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);

    // Only a file on a disk has a length; a pipe or device reads as empty.
    LARGE_INTEGER size{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size))
        length = static_cast<std::size_t>(size.QuadPart);
    else
        length = 0;
    m_opened = StampNow();
    return true;
}

std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::StampNow() const {
    const HANDLE file = AsHandle(m_handle);
    LARGE_INTEGER size{};
    FILETIME written{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) ||
        !::GetFileTime(file, nullptr, nullptr, &written))
        return std::nullopt;
    // FILETIME counts 100 ns.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
    return Stamp{size.QuadPart, ticks / 10'000'000, ticks % 10'000'000 * 100};
}

std::int64_t ReadOnlyFile::Read(char* into, std::size_t size, int& error) {
    // ReadFile takes at most 4 GiB at once; the caller reads again for the rest.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(AsHandle(m_handle), into, asked, &got, nullptr)) {
        const DWORD failure = ::GetLastError();
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF)
            return 0;
        error = static_cast<int>(failure);
        return -1;
    }
    return got;
}

} // namespace quelvar

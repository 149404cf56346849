#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvar {

// A file opened by name for reading with the system's own calls; closed when the object
// goes. Errors are the system's error numbers (see platform/SystemError.h).
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() { Close(); }

    // Opens the file named by the UTF-8 text `path`, without waiting for a writer (a FIFO
    // picked by mistake reads as empty). False, with `error`, when it cannot be opened or
    // names a folder (SystemErrors::kIsFolder). `length` receives the length of a regular
    // file, 0 for anything else.
    bool Open(const std::string& path, std::size_t& length, int& error);

    // Reads up to `size` bytes into `into`: how many came (0 at the end of the file), or -1
    // with `error` when reading failed. Never stops short for a signal.
    std::int64_t Read(char* into, std::size_t size, int& error);

    bool IsOpen() const { return m_handle != -1; }
    void Close();

private:
    // A descriptor on POSIX, a HANDLE on Windows; -1 when closed.
    std::intptr_t m_handle = -1;
};

} // namespace quelvar

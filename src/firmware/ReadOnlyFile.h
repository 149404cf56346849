#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // picked by mistake reads as empty); on Windows without sharing. False, with `error`,
    // when it cannot be opened (on Windows also while another program has it open:
    // FileInUseError) or names a folder (SystemErrors::kIsFolder). `length` receives the
    // length of a regular file, 0 for anything else.
    bool Open(const std::string& path, std::size_t& length, int& error);

    // Reads up to `size` bytes into `into`: how many came (0 at the end of the file), or -1
    // with `error` when reading failed. Never stops short for a signal.
    std::int64_t Read(char* into, std::size_t size, int& error);

    // Whether the open file still has the length and the time of its last change (to the
    // nanosecond on POSIX) that it had when it was opened: false once a program has written
    // it since, such as a build that is still writing it or rewrites it in place. On
    // Windows none can, as the file is opened without sharing. True for what is not a
    // regular file, which reads as empty.
    bool Unchanged() const { return !m_opened || StampNow() == m_opened; }

    bool IsOpen() const { return m_handle != -1; }
    void Close();

private:
    // A regular file's length and the time of its last change.
    struct Stamp {
        std::int64_t length = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;

        bool operator==(const Stamp&) const = default;
    };

    // The open file's stamp now; none for what is not a regular file.
    std::optional<Stamp> StampNow() const;

    // A descriptor on POSIX, a HANDLE on Windows; -1 when closed.
    std::intptr_t m_handle = -1;
    std::optional<Stamp> m_opened; // the stamp when it was opened
};

} // namespace quelvar

#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar::test {

struct PtyRead {
    std::string bytes;
    bool hungUp = false; // the other end went away (end of file, EIO, POLLHUP or POLLERR)
};

// The loader's end of a serial line that is a pseudo-terminal, as plain as the program
// uses it: opened raw for each exchange, pending input discarded, bytes written and read
// with a time-out, closed again. It discards input only: on a pty, discarding output
// (TCOFLUSH) also throws away what this end wrote and the other end has not read yet.
class PtyTestClient {
public:
    explicit PtyTestClient(std::string path) : m_path(std::move(path)) {}

    // Opens the slave (O_RDWR | O_NOCTTY, raw) and discards what waits in it. False,
    // with errno set, when it cannot be opened.
    bool Open();
    void Close() { m_fd.Reset(); }
    bool IsOpen() const { return m_fd.IsValid(); }

    // In one write, or one write per byte as a byte-by-byte sender does.
    void Write(std::string_view bytes);
    void WriteEachByte(std::string_view bytes);

    // Reads until `count` bytes have come, the line hangs up, or `timeout` has passed.
    PtyRead Read(std::size_t count, std::chrono::milliseconds timeout);

    // Open, write `frame`, read a reply of up to `count` bytes (what comes within
    // `timeout`), close.
    PtyRead Exchange(std::string_view frame, std::size_t count, std::chrono::milliseconds timeout);

private:
    std::string m_path;
    UniqueFd m_fd;
};

// 0x02, the text, 0x03.
std::string Frame(std::string_view text);

} // namespace quelvar::test

#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quelvar::test {

struct PtyRead {
    std::string bytes;
    bool hungUp = false; // the other end went away (end of file, EIO, POLLHUP or POLLERR)
};

// The loader's end of a serial line that is a pseudo-terminal, as plain as the program
// uses it: opened raw for each exchange, pending input discarded, bytes written and read
// with a time-out, closed again. It discards input only: on a pty, discarding output
// (TCOFLUSH) also throws away what this end wrote and the other end has not read yet.
//
// It opens only the line that `path` led to when the client was made (or, when there was
// none yet, at its first open): once a line closes, the system gives its number to the
// next pseudo-terminal made, in a parallel test run often another test's, whose bytes an
// open here would discard.
class PtyTestClient {
public:
    explicit PtyTestClient(std::string path);

    // Opens the slave (O_RDWR | O_NOCTTY, raw) and discards what waits in it. False,
    // with errno set, when it cannot be opened, and with ENOENT when the path leads to
    // another line than this client's: this client's line is gone.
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
    // A device node and the time it was made: a new pseudo-terminal with the number of
    // one that closed has the same device number, but is made anew.
    struct Line {
        dev_t device = 0;
        timespec made{};
        bool operator==(const Line& other) const {
            return device == other.device && made.tv_sec == other.made.tv_sec &&
                   made.tv_nsec == other.made.tv_nsec;
        }
    };
    static Line LineOf(const struct stat& status) { return {status.st_rdev, status.st_ctim}; }

    std::string m_path;
    std::optional<Line> m_line;
    UniqueFd m_fd;
};

// 0x02, the text, 0x03.
std::string Frame(std::string_view text);

} // namespace quelvar::test

/*
 * Acts as a plain client of a pseudo-terminal's slave, bound to one line by its device number and
 * change time. Open checks that identity, sets raw mode and discards old input; Write and Read
 * then use the descriptor it left, and Exchange chains them into one request and reply. Failed
 * writes and terminal settings are reported as test failures, while a time-out or hang-up shows
 * only in the PtyRead.
 */
#include "PtyTestClient.h"

#include "platform/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

namespace quelvar::test {

PtyTestClient::PtyTestClient(std::string path) : m_path(std::move(path)) {
    struct stat status {};
    // When the path leads nowhere yet, m_line stays empty and the first successful Open fills it.
    if (::stat(m_path.c_str(), &status) == 0)
        m_line = LineOf(status);
}

bool PtyTestClient::Open() {
    // Looked at before the open, so that another test's line is not even opened, and
    // again through the descriptor, for a line made between the two.
    struct stat status {};
    if (m_line && ::stat(m_path.c_str(), &status) == 0 && LineOf(status) != *m_line) {
        // Drops a descriptor from an earlier Open too, so that IsOpen is false after a refusal.
        // errno is set afterwards because closing may change it.
        m_fd.Reset();
        errno = ENOENT;
        return false;
    }
    // O_NOCTTY keeps the line from becoming the test process's controlling terminal, whose hang-up
    // would send it a signal.
    UniqueFd opened(::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (opened.IsValid() && ::fstat(opened.Get(), &status) == 0) {
        if (!m_line)
            m_line = LineOf(status);
        if (LineOf(status) != *m_line) {
            opened.Reset();
            errno = ENOENT;
        }
    }
    m_fd = std::move(opened);
    if (!m_fd.IsValid())
        return false;
    termios settings{};
    EXPECT_EQ(::tcgetattr(m_fd.Get(), &settings), 0) << m_path;
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    EXPECT_EQ(::tcsetattr(m_fd.Get(), TCSANOW, &settings), 0) << m_path;
    EXPECT_EQ(::tcflush(m_fd.Get(), TCIFLUSH), 0) << m_path;
    return true;
}

void PtyTestClient::Write(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_fd.Get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A failed assertion leaves only this function, so Exchange still goes on to read and
        // close.
        ASSERT_GT(count, 0) << "write to " << m_path << ": " << std::strerror(errno);
        written += static_cast<std::size_t>(count);
    }
}

void PtyTestClient::WriteEachByte(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        Write(bytes.substr(i, 1));
}

PtyRead PtyTestClient::Read(std::size_t count, std::chrono::milliseconds timeout) {
    PtyRead result;
    // One deadline covers the whole read: bytes that trickle in do not extend it.
    const Deadline deadline(timeout);
    while (result.bytes.size() < count) {
        pollfd fd{m_fd.Get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, deadline.RemainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        // On a time-out the bytes so far are returned with hungUp still false.
        if (ready <= 0)
            break;
        char buffer[256];
        // Asks for no more than is missing, so that later bytes stay in the line for the next
        // Read: with 256 of 300 bytes in, it asks for 44.
        const std::size_t wanted = std::min(sizeof buffer, count - result.bytes.size());
        const ssize_t got = ::read(m_fd.Get(), buffer, wanted);
        if (got > 0) {
            result.bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            result.hungUp = true; // read gives 0 or EIO once the master is gone
            break;
        }
    }
    return result;
}

PtyRead PtyTestClient::Exchange(std::string_view frame, std::size_t count,
                                std::chrono::milliseconds timeout) {
    if (!Open()) {
        ADD_FAILURE() << "cannot open " << m_path << ": " << std::strerror(errno);
        return {};
    }
    Write(frame);
    PtyRead reply = Read(count, timeout);
    Close();
    return reply;
}

std::string Frame(std::string_view text) {
    // The text goes in unescaped: "A1" becomes the four bytes 02 41 31 03.
    std::string frame = "\x02";
    frame.append(text).append("\x03");
    return frame;
}

} // namespace quelvar::test

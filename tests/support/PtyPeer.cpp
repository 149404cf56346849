/*
 * Plays the far end of a serial line through the master of a pseudo-terminal, and learns of opens
 * of the slave from an inotify watch. The constructor throws unless it has both. Write insists
 * until everything is taken, WriteAvailable tries once, and Read is built on ReadByte, which
 * retries until its deadline.
 */
#include "PtyPeer.h"

#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace quelvar::test {

PtyPeer::PtyPeer() {
    std::string error;
    if (!m_pair.Open(error))
        throw std::runtime_error("no pseudo-terminal: " + error);
    if (m_pair.OpenWatch() < 0)
        throw std::runtime_error("no watch on the pseudo-terminal's opens");
}

bool PtyPeer::WaitUntilOpened(std::chrono::milliseconds timeout) {
    // A time-out and a failed poll both give false. A success takes one event off the queue, and
    // any further ones stay for later calls.
    pollfd ready{m_pair.OpenWatch(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
        return false;
    // One event: a watch on a file names no file in its events.
    inotify_event event{};
    return ::read(m_pair.OpenWatch(), &event, sizeof event) == sizeof event;
}

void PtyPeer::Write(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_pair.Master(), bytes.data() + written, bytes.size() - written);
        // A full line (EAGAIN) is tried again until the reader makes room, so the call lasts as
        // long as nobody reads.
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}

std::size_t PtyPeer::WriteAvailable(std::string_view bytes) {
    const ssize_t n = ::write(m_pair.Master(), bytes.data(), bytes.size());
    // An error, a full line included, counts as nothing written.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PtyPeer::ReadByte(std::uint8_t& byte, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The clock is looked at before each read, so a time-out of zero reads nothing.
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::read(m_pair.Master(), &byte, 1);
        if (n == 1)
            return true;
        // EIO: nobody has the port open at the moment; wait without spinning.
        pollfd ready{m_pair.Master(), POLLIN, 0};
        // With the slave closed, poll would report the hang-up at once, hence the sleep. Otherwise
        // poll waits 5 ms at most before the deadline is checked again.
        if (n < 0 && errno == EIO)
            ::usleep(2000);
        else
            ::poll(&ready, 1, 5);
    }
    return false;
}

std::string PtyPeer::Read(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) {
    std::string bytes;
    std::uint8_t byte = 0;
    if (!ReadByte(byte, timeout))
        return bytes;
    bytes.push_back(static_cast<char>(byte));
    // The quiet time starts anew with each byte, so the whole read can outlast `timeout`: with 20
    // ms of quiet, a byte every 10 ms keeps it going.
    while (ReadByte(byte, quiet))
        bytes.push_back(static_cast<char>(byte));
    return bytes;
}

ComPortResolver OnlyComPort(int number, std::string device) {
    return [number, device = std::move(device)](int asked) {
        return asked == number ? device : std::string();
    };
}

} // namespace quelvar::test

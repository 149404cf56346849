// A serial device through termios, ioctl, flock and poll directly. libserialport is linked
// only to list the ports: its open and close neither claim the port for this process
// (flock and TIOCEXCL) nor give the claim up (TIOCNXCL, without which a pseudo-terminal
// keeps the flag after the close and locks out the next opener), and its drain is an
// unbounded tcdrain. Besides, here:
// - an open discards input, never output, which may still hold the last bytes of the
//   previous open, such as the answer to the hook;
// - a close discards output only when it is stuck (TIOCOUTQ), so that it neither takes
//   back the last byte written nor waits on flow control;
// - every wait is bounded by its deadline with poll, and a hang-up ends a read at once.

#include "seriallink/SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quelvar {

namespace {

bool Failed(int cause, int& error) {
    error = cause;
    return false;
}

bool Configure(int fd) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    // Raw, 8 data bits, no parity, VMIN 1: with the descriptor non-blocking, a read then
    // fails with EAGAIN while no byte is there and gives 0 only after a hang-up.
    ::cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    line.c_cflag |= CLOCAL | CREAD;
    if (::cfsetispeed(&line, B115200) != 0 || ::cfsetospeed(&line, B115200) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

// Discards pending input, and output only when it could not leave; gives up exclusive
// use; closes.
void CloseLine(int fd) {
    // Output that has not left yet is discarded only when it is stuck: on a
    // pseudo-terminal the last byte written (the answer to the hook) is often still on its
    // way, and a flush would throw it away; and a close with output stuck behind flow
    // control would wait for it for half a minute.
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued > 0)
        ::tcflush(fd, TCOFLUSH);
    ::tcflush(fd, TCIFLUSH);
    // On a pseudo-terminal the exclusive flag would outlive this close while the other
    // side stays open, and lock out the next opener.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace

bool SerialDevice::Open(const std::string& path, int& error) {
    Close();
    // Non-blocking, so that opening never waits for a carrier; every wait below polls.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failed(errno, error);
    // flock keeps out programs that lock the port (root included); TIOCEXCL keeps out
    // every other opener but root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int cause = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd); // the line is another's: nothing of it is touched
        return Failed(cause, error);
    }
    if (!Configure(fd)) {
        const int cause = errno;
        CloseLine(fd);
        return Failed(cause, error);
    }
    // Input only: output still on its way belongs to the previous open (on a
    // pseudo-terminal the kernel may still be handing over the answer to the hook, on a
    // USB adapter the driver may still hold the last bytes of a frame), and discarding it
    // would take those bytes back from the line.
    ::tcflush(fd, TCIFLUSH);
    m_handle = fd;
    error = 0;
    return true;
}

void SerialDevice::Close() {
    if (!IsOpen())
        return;
    CloseLine(static_cast<int>(m_handle));
    m_handle = kClosed;
}

bool SerialDevice::WriteWithin(const std::uint8_t* bytes, std::size_t size,
                               const Deadline& deadline, int& error) {
    const int fd = static_cast<int>(m_handle);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Failed(errno, error);
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, deadline.RemainingMs());
        if (polled == 0)
            return Failed(0, error);
        if (polled < 0 && errno != EINTR)
            return Failed(errno, error);
        if (polled > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return Failed(EIO, error);
    }
    return true;
}

bool SerialDevice::DrainWithin(const Deadline& deadline, int& error) {
    const int fd = static_cast<int>(m_handle);
    // tcdrain cannot be bounded; the output queue can be watched instead.
    while (true) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return Failed(errno, error);
        if (queued <= 0)
            return true;
        if (deadline.Expired())
            return Failed(0, error);
        // About the line time of what is left at 115200 bit/s, 10 bits a byte.
        const auto lineTime = std::chrono::microseconds(87 * queued);
        std::this_thread::sleep_for(
            std::min<std::chrono::microseconds>(lineTime, std::chrono::milliseconds(10)));
    }
}

bool SerialDevice::ReadByteWithin(int timeoutMs, std::uint8_t& byte, int& error) {
    const int fd = static_cast<int>(m_handle);
    const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
    bool hungUp = false;
    while (true) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1)
            return true;
        // End of file, an error, or nothing left after a hang-up: the device is gone.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Failed(errno, error);
        if (n == 0 || hungUp)
            return Failed(EIO, error);
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, deadline.RemainingMs());
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0)
            return Failed(errno, error);
        if (polled == 0)
            return Failed(0, error);
        // Bytes that came before a hang-up are still read; then the read ends.
        hungUp = (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
}

bool DeviceGoneError(int error) {
    // The device of an open port only fails this way when it goes away.
    return error == EIO || error == ENXIO || error == ENODEV;
}

} // namespace quelvar

#include "PtyPeer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace quelvar::test {

PtyPeer::PtyPeer() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
    if (!m_master.IsValid() || ::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Raw from the start: bytes written before the port is opened must not be echoed back.
    termios line{};
    ::tcgetattr(m_master.Get(), &line);
    ::cfmakeraw(&line);
    ::tcsetattr(m_master.Get(), TCSANOW, &line);
    m_slavePath = ::ptsname(m_master.Get());
    m_openWatch = UniqueFd(::inotify_init1(IN_CLOEXEC));
    if (!m_openWatch.IsValid() ||
        ::inotify_add_watch(m_openWatch.Get(), m_slavePath.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("no watch on the pseudo-terminal's opens");
}

bool PtyPeer::WaitUntilOpened(std::chrono::milliseconds timeout) {
    pollfd ready{m_openWatch.Get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
        return false;
    // One event: a watch on a file names no file in its events.
    inotify_event event{};
    return ::read(m_openWatch.Get(), &event, sizeof event) == sizeof event;
}

void PtyPeer::Write(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_master.Get(), bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}

std::size_t PtyPeer::WriteAvailable(std::string_view bytes) {
    const ssize_t n = ::write(m_master.Get(), bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PtyPeer::ReadByte(std::uint8_t& byte, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::read(m_master.Get(), &byte, 1);
        if (n == 1)
            return true;
        // EIO: nobody has the port open at the moment; wait without spinning.
        pollfd ready{m_master.Get(), POLLIN, 0};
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

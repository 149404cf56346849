#include "module-sim/PseudoTerminal.h"

#include "posix/ErrorText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>

namespace quelvar::modulesim {

namespace {

std::string Failed(const char* call) {
    return std::string(call) + ": " + ErrorText(errno);
}

} // namespace

bool PseudoTerminal::Open(std::string& error) {
    Close();
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master.IsValid()) {
        error = Failed("posix_openpt");
        return false;
    }
    const int flags = ::fcntl(master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(master.Get(), F_SETFD, FD_CLOEXEC) != 0) {
        error = Failed("fcntl");
        return false;
    }

    termios settings{};
    if (::tcgetattr(master.Get(), &settings) != 0) {
        error = Failed("tcgetattr");
        return false;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    if (::tcsetattr(master.Get(), TCSANOW, &settings) != 0) {
        error = Failed("tcsetattr");
        return false;
    }

    if (::grantpt(master.Get()) != 0) {
        error = Failed("grantpt");
        return false;
    }
    if (::unlockpt(master.Get()) != 0) {
        error = Failed("unlockpt");
        return false;
    }
    char path[128];
    if (const int failure = ::ptsname_r(master.Get(), path, sizeof path); failure != 0) {
        error = "ptsname_r: " + ErrorText(failure);
        return false;
    }
    // Without a watch the module falls back to looking at the line now and then.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch.IsValid() && ::inotify_add_watch(watch.Get(), path, IN_OPEN) < 0)
        watch.Reset();

    m_master = std::move(master);
    m_openWatch = std::move(watch);
    m_slavePath = path;
    return true;
}

void PseudoTerminal::Close() {
    m_master.Reset();
    m_openWatch.Reset();
}

void PseudoTerminal::TakeOpens() {
    alignas(inotify_event) char events[4096];
    while (m_openWatch.IsValid() && ::read(m_openWatch.Get(), events, sizeof events) > 0) {
    }
}

} // namespace quelvar::modulesim

#include "module-sim/PseudoTerminal.h"

#include "platform/SystemError.h"
#include "seriallink/posix/UucpLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/inotify.h>
#include <termios.h>
#include <vector>

namespace quelvar::modulesim {

namespace {

std::string Failed(const char* call) {
    return std::string(call) + ": " + ErrorText(errno);
}

// How many numbers locked by others are passed over before giving up.
constexpr std::size_t kMostPassedOver = 8;

// A new pair with its slave set raw, the master non-blocking.
bool MakePair(UniqueFd& made, std::string& slavePath, std::string& error) {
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
    made = std::move(master);
    slavePath = path;
    return true;
}

} // namespace

bool PseudoTerminal::Open(std::string& error) {
    Close();
    // A number is given again as soon as its pair is closed. When that pair was a serial
    // device in use by another program, that program may still hold the lock file named
    // after the number, and would refuse every loader the new pair is for. Such a pair is
    // kept open while the next is made, so that the system gives another number.
    std::vector<UniqueFd> passedOver;
    UniqueFd master;
    std::string path;
    for (;;) {
        if (!MakePair(master, path, error))
            return false;
        const std::optional<PortHolder> holder = UucpLock().FindHolder(path);
        if (!holder)
            break;
        if (passedOver.size() == kMostPassedOver) {
            error = "every pseudo-terminal given is locked by another program, the last " + path +
                    " by " + DescribeHolder(*holder);
            return false;
        }
        passedOver.push_back(std::move(master));
    }

    // Without a watch the module falls back to looking at the line now and then.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch.IsValid() && ::inotify_add_watch(watch.Get(), path.c_str(), IN_OPEN) < 0)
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

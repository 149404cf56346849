#include "TerminalRun.h"

#include "posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace quelvar::test {

TerminalRunResult RunWithTerminalStderr(const std::vector<std::string>& argv) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.IsValid() || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        throw std::runtime_error("no pseudo-terminal");
    UniqueFd slave(::open(::ptsname(master.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.IsValid())
        throw std::runtime_error("cannot open the pseudo-terminal's slave");
    termios raw{};
    ::tcgetattr(slave.Get(), &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave.Get(), TCSANOW, &raw);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    ::ioctl(slave.Get(), TIOCSWINSZ, &size);

    int outPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    UniqueFd outRead(outPipe[0]);
    UniqueFd outWrite(outPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, slave.Get(), 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    outWrite.Reset();
    slave.Reset(); // the terminal hangs up once the program has closed it
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);

    TerminalRunResult result;
    pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {master.Get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.terminal};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of the pipe, or EIO: nobody has the terminal open any more.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace quelvar::test

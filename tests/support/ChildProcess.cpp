#include "ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace quelvar::test {

void MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ChildStreams streams;
    MakePipe(streams.outRead, streams.outWrite);
    MakePipe(streams.errRead, streams.errWrite);
    return RunCollecting(argv, std::move(streams));
}

ProcessResult RunCollecting(const std::vector<std::string>& argv, ChildStreams streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, streams.outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, streams.errWrite.Get(), 2);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the program holds the write ends now: each read below ends when it lets go.
    streams.outWrite.Reset();
    streams.errWrite.Reset();
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);

    ProcessResult result;
    pollfd fds[2] = {{streams.outRead.Get(), POLLIN, 0}, {streams.errRead.Get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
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
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakResidentKib = usage.ru_maxrss;
    return result;
}

} // namespace quelvar::test

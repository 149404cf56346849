/*
 * Starts programs with posix_spawn, collects what they print through two pipes and reports how
 * they ended. The one-shot helpers lead to RunCollecting, which builds a RunningProcess and calls
 * Finish on it. WaitForOutput and Finish both read through ReadSome, which appends to the shared
 * m_result. Finish moves that result out, so it is the last call on an object.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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

namespace {

ChildStreams OwnPipes() {
    ChildStreams streams;
    MakePipe(streams.outRead, streams.outWrite);
    MakePipe(streams.errRead, streams.errWrite);
    return streams;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    return RunCollecting(argv, OwnPipes());
}

bool RunTool(const std::vector<std::string>& argv, const std::string& advice) {
    std::string command;
    for (const std::string& arg : argv)
        command += arg + " ";
    try {
        const ProcessResult result = RunProcess(argv);
        if (result.exitCode == 0)
            return true;
        ADD_FAILURE() << command << "failed: " << result.err;
    } catch (const std::exception& e) {
        ADD_FAILURE() << command << ": " << e.what() << " " << advice;
    }
    return false;
}

ProcessResult RunProcessWithInput(const std::vector<std::string>& argv,
                                  const std::string& inputPath) {
    ChildStreams streams = OwnPipes();
    streams.inputPath = inputPath;
    return RunCollecting(argv, std::move(streams));
}

ProcessResult RunCollecting(const std::vector<std::string>& argv, ChildStreams streams) {
    return RunningProcess(argv, std::move(streams)).Finish();
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv)
    : RunningProcess(argv, OwnPipes()) {}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, ChildStreams streams)
    : m_out(std::move(streams.outRead)), m_err(std::move(streams.errRead)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = streams.inputPath.empty() ? "/dev/null" : streams.inputPath;
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // The write ends close on exec, but dup2 copies do not inherit that flag, so the program keeps
    // just descriptors 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, streams.outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, streams.errWrite.Get(), 2);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // posix_spawn does not search PATH, so argv[0] must be a path, and argv must not be empty.
    const int spawned = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the program holds the write ends now: each read ends when it lets go.
    streams.outWrite.Reset();
    streams.errWrite.Reset();
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

RunningProcess::~RunningProcess() {
    // kill treats 0 and -1 as whole groups of processes, so only a real pid may get past here.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// True means only that the caller may go on: data, a time-out and an interrupted poll all give it.
// Both streams are polled together because a program blocked on a full error pipe would never
// finish its output.
bool RunningProcess::ReadSome(int timeoutMs) {
    pollfd fds[2] = {{m_out.Get(), POLLIN, 0}, {m_err.Get(), POLLIN, 0}};
    if (!m_out.IsValid() && !m_err.IsValid())
        return false;
    if (::poll(fds, 2, timeoutMs) < 0)
        return errno == EINTR;
    UniqueFd* streams[2] = {&m_out, &m_err};
    std::string* sinks[2] = {&m_result.out, &m_result.err};
    for (int i = 0; i < 2; ++i) {
        // Without an event a read could block. A hang-up counts as an event too, and the read then
        // returns 0 and closes the stream.
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            streams[i]->Reset(); // ended: end of file, or an error such as EIO
    }
    return true;
}

bool RunningProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Searches all output so far, so a text split over two reads is found, as is one that came
    // before this call.
    while (m_result.out.find(text) == std::string::npos) {
        // Rounded up, so that with 0.4 ms left poll still waits 1 ms instead of the wait ending
        // early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_out.IsValid() || !ReadSome(static_cast<int>(left.count())))
            return m_result.out.find(text) != std::string::npos;
    }
    return true;
}

void RunningProcess::Signal(int signal) {
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

ProcessResult RunningProcess::Finish() {
    // Has no time limit: it lasts as long as anyone holds a write end.
    while (ReadSome(-1)) {
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child along with its status.
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may belong to another process, so Signal and the destructor must no
    // longer use it.
    m_pid = -1;
    m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_result.peakResidentKib = usage.ru_maxrss;
    return std::move(m_result);
}

} // namespace quelvar::test

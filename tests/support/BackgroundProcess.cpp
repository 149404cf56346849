/*
 * Starts a program with its output sent to a log file, and lets a test follow it by polling that
 * log or the process's name under /proc. The pid is set only if the spawn succeeds, and the
 * destructor relies on it to stop and reap the child.
 */
#include "BackgroundProcess.h"

#include "TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quelvar::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& logPath)
    : m_logPath(logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must follow the open of 1: both streams then share one file offset and do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // 100 tries, 20 ms apart, give the child about two seconds before SIGKILL. A waitpid that
    // returns the pid has also reaped it.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

std::string BackgroundProcess::Log() const {
    return ReadWholeFile(m_logPath);
}

bool BackgroundProcess::WaitForLog(const std::string& text, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool BackgroundProcess::WaitForCommand(const std::string& name, int timeoutMs) const {
    const std::string comm = "/proc/" + std::to_string(m_pid) + "/comm";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
        // The kernel ends this file with a newline and cuts the name to 15 characters, so a longer
        // `name` never matches.
        if (ReadWholeFile(comm) == name + "\n")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace quelvar::test

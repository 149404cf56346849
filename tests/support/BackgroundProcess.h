#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quelvar::test {

// A program running beside the test, its standard output and error going to a log file;
// stopped (SIGTERM, then SIGKILL) and reaped when the object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& logPath);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Waits up to `timeoutMs` for `text` to appear in the log.
    bool WaitForLog(const std::string& text, int timeoutMs) const;
    // Waits up to `timeoutMs` until the process runs the command `name` (after an exec).
    bool WaitForCommand(const std::string& name, int timeoutMs) const;
    std::string Log() const;

private:
    pid_t m_pid = -1;
    std::string m_logPath;
};

} // namespace quelvar::test

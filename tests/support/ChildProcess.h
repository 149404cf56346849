#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quelvar::test {

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
    // The program's peak resident memory in KiB. The program starts in the test's memory
    // (vfork), so this is never below the test's own peak at that moment: bring that down
    // first (ResetPeakResident) when the figure matters.
    long peakResidentKib = 0;
};

// Runs a program to its end with empty standard input and returns what it printed.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// Runs a tool that makes or reads a test's files: true when it ran and exited with 0;
// otherwise the test fails, naming the command, what the tool said, and `advice` (what to
// install, say) when it could not be started at all.
bool RunTool(const std::vector<std::string>& argv, const std::string& advice = {});

// The same with standard input read from the file at `inputPath`.
ProcessResult RunProcessWithInput(const std::vector<std::string>& argv,
                                  const std::string& inputPath);

// The two streams of a program about to start: what it writes to (its standard output
// and error) and where the test reads them.
struct ChildStreams {
    std::string inputPath; // standard input reads this file; empty: nothing (/dev/null)
    UniqueFd outWrite;
    UniqueFd errWrite;
    UniqueFd outRead;
    UniqueFd errRead;
};

// A pipe whose both ends close on exec, so that only a program's dup2 copy survives.
void MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd);

// Starts a program with empty standard input on the given streams, closes the test's
// copies of the write ends, reads both read ends until each has ended (end of file, or an
// error such as EIO on a terminal nobody holds any more), and waits for the program.
// Throws when it cannot be started.
ProcessResult RunCollecting(const std::vector<std::string>& argv, ChildStreams streams);

// A program running beside the test with empty standard input, whose standard output and
// error the test reads while it runs: to wait for what it prints before doing something to
// it (a signal), then to take the rest once it has ended. A program still running when the
// object goes is killed and reaped.
class RunningProcess {
public:
    // Starts it on pipes of its own, or on the given streams (see RunCollecting). Throws
    // when it cannot be started.
    explicit RunningProcess(const std::vector<std::string>& argv);
    RunningProcess(const std::vector<std::string>& argv, ChildStreams streams);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // Reads what the program prints until its standard output holds `text`; false when the
    // output ends first or `timeout` passes.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout);
    // What the program has printed on its standard output so far.
    const std::string& Out() const { return m_result.out; }

    void Signal(int signal);

    // Reads both streams until each has ended, waits for the program, and returns all it
    // printed.
    ProcessResult Finish();

private:
    // Reads what is there to read within `timeoutMs` (-1: until something comes); false
    // once both streams have ended.
    bool ReadSome(int timeoutMs);

    pid_t m_pid = -1;
    UniqueFd m_out;
    UniqueFd m_err;
    ProcessResult m_result;
};

} // namespace quelvar::test

#include "TerminalRun.h"

#include "ChildProcess.h"
#include "posix/UniqueFd.h"

#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace quelvar::test {

namespace {

// Runs `argv` with one of its streams on a raw pseudo-terminal of `rows` rows and 200
// columns, the other on a pipe.
TerminalRunResult RunWithTerminal(const std::vector<std::string>& argv, bool terminalIsStdout,
                                  unsigned short rows) {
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
    size.ws_row = rows;
    size.ws_col = 200;
    ::ioctl(slave.Get(), TIOCSWINSZ, &size);

    // One stream goes to a pipe, the other to the terminal's slave and is read at its
    // master.
    ChildStreams streams;
    if (terminalIsStdout) {
        MakePipe(streams.errRead, streams.errWrite);
        streams.outWrite = std::move(slave);
        streams.outRead = std::move(master);
        const ProcessResult run = RunCollecting(argv, std::move(streams));
        return {run.exitCode, run.err, run.out};
    }
    MakePipe(streams.outRead, streams.outWrite);
    streams.errWrite = std::move(slave);
    streams.errRead = std::move(master);
    const ProcessResult run = RunCollecting(argv, std::move(streams));
    return {run.exitCode, run.out, run.err};
}

} // namespace

TerminalRunResult RunWithTerminalStderr(const std::vector<std::string>& argv) {
    return RunWithTerminal(argv, false, 50);
}

TerminalRunResult RunWithTerminalStdout(const std::vector<std::string>& argv, unsigned short rows) {
    return RunWithTerminal(argv, true, rows);
}

} // namespace quelvar::test

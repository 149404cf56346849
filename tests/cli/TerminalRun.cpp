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

    // Standard output goes to a pipe, standard error to the terminal's slave and is read
    // at its master.
    ChildStreams streams;
    MakePipe(streams.outRead, streams.outWrite);
    streams.errWrite = std::move(slave);
    streams.errRead = std::move(master);
    const ProcessResult run = RunCollecting(argv, std::move(streams));
    return {run.exitCode, run.out, run.err};
}

} // namespace quelvar::test

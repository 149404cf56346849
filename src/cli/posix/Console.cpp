#include "cli/Console.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quelvar::cli {

void PrepareConsole() {}

void OutliveClosedReaders() {
    std::signal(SIGPIPE, SIG_IGN);
}

// The system hands the arguments over as the bytes the user gave: UTF-8 on any system of today.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool IsConsole(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

int ConsoleColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

int ConsoleRows(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

} // namespace quelvar::cli

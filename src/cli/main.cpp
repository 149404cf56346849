// quelvar-cli: the console front end, for automation and production lines.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/PortsCommand.h"
#include "cli/StationCommand.h"

#include <cstdio>

namespace {

// Parses the arguments and hands the chosen command its own part of `line`; the command's return
// value becomes the exit code.
int Run(int argc, char** argv) {
    using namespace quelvar::cli;
    CommandLine line;
    // A value here is an exit code and ends the program before any command runs.
    if (const std::optional<int> ended = ParseCommandLine(ProgramArguments(argc, argv), line))
        return *ended;
    switch (line.command) {
    case CliCommand::Check:
        return RunCheckCommand(line.check, stdout, stderr);
    case CliCommand::Ports:
        return RunPortsCommand(stdout);
    case CliCommand::Upload:
        return RunUploadCommand(line.upload, stdout, stderr);
    case CliCommand::Station:
        return RunStationCommand(line.station, stdout, stderr, stdin);
    case CliCommand::Convert:
        return RunConvertCommand(line.convert, stdout, stderr);
    }
    // Reached only when `command` matches none of the cases.
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before parsing, so the console is prepared before Run can print anything; on POSIX it
    // does nothing.
    quelvar::cli::PrepareConsole();
    return Run(argc, argv);
}

#pragma once

#include "cli/CheckCommand.h"
#include "cli/ConvertCommand.h"
#include "cli/StationBatch.h"
#include "cli/UploadCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::cli {

// Upload: one module. Station: several, or one with --log or --repeat.
enum class CliCommand { Check, Ports, Upload, Station, Convert };

// What the command line asks for: the command and its options.
struct CommandLine {
    CliCommand command = CliCommand::Check;
    CheckOptions check;
    UploadOptions upload;   // Upload: the run; Station: the first module's run
    StationOptions station; // Station: every module, and the station's own options
    ConvertOptions convert;
};

// Reads the program's arguments (UTF-8, the program's name first) into `line`. Returns the
// exit code when the command line ends the program by itself: --help and --version, which
// it printed, or a wrong command line, which it explained on the standard error. Nothing
// when `line` says what to run.
std::optional<int> ParseCommandLine(std::vector<std::string> arguments, CommandLine& line);

} // namespace quelvar::cli

#pragma once

namespace quelvar::cli {

// Exit codes of quelvar-cli, as scripts on a production line read them.
enum ExitCode : int {
    kExitSuccess = 0, // the file is valid (check) or the upload succeeded
    kExitFailure = 1, // the file cannot be read or is not valid, or the upload failed
    kExitUsage = 2,   // the command line is wrong
};

} // namespace quelvar::cli

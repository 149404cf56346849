#pragma once

#include "upload/UploadOutcome.h"

#include <optional>

namespace quelvar::cli {

// Exit codes of quelvar-cli, as scripts on a production line read them.
enum ExitCode : int {
    kExitSuccess = 0, // the file is valid (check) or the upload succeeded
    kExitFailure = 1, // the file cannot be read or is not valid, or the upload failed
    kExitUsage = 2,   // the command line is wrong
    // The upload was cancelled (Ctrl-C, SIGINT or SIGTERM): 128 + SIGINT, as a shell
    // reports a program that Ctrl-C ended.
    kExitCancelled = 130,
};

// The exit code of an upload that reported `outcome`; a run that reported none failed.
inline ExitCode UploadExitCode(const std::optional<UploadOutcome>& outcome) {
    if (outcome && outcome->succeeded)
        return kExitSuccess;
    if (outcome && outcome->cancelledStep)
        return kExitCancelled;
    return kExitFailure;
}

} // namespace quelvar::cli

#pragma once

#include "firmware/LocalCheck.h"

#include <cstdio>
#include <string>

namespace quelvar::cli {

struct CheckOptions {
    std::string path;
    bool list = false; // print the record list instead of the summary
    FirmwareReadOptions reading;
};

// Runs the local check of an upload on one file and reports it: the summary or the record
// list on `out`, the failure on `err`. Returns the process exit code.
int RunCheckCommand(const CheckOptions& options, std::FILE* out, std::FILE* err);

// Reports a failed local check of the file at `path` on `err`: the fixed text of the outcome
// (with `recordNumber` for a bad format), then what is wrong.
void PrintCheckFailure(const std::string& path, LocalCheckOutcome outcome, std::size_t recordNumber,
                       const LocalCheckFault& fault, std::FILE* err);

} // namespace quelvar::cli

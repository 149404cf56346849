#pragma once

#include <cstdio>
#include <string>

namespace quelvar::cli {

struct CheckOptions {
    std::string path;
    bool list = false; // print the record list instead of the summary
};

// Runs the local check of an upload on one file and reports it: the summary or the record
// list on `out`, the failure on `err`. Returns the process exit code.
int RunCheckCommand(const CheckOptions& options, std::FILE* out, std::FILE* err);

} // namespace quelvar::cli

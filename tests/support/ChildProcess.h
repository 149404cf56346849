#pragma once

#include <string>
#include <vector>

namespace quelvar::test {

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program to its end with empty standard input and returns what it printed.
ProcessResult RunProcess(const std::vector<std::string>& argv);

} // namespace quelvar::test

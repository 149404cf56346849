#pragma once

#include <string>
#include <vector>

namespace quelvar::test {

struct TerminalRunResult {
    int exitCode = -1;    // -1 when the process did not exit normally
    std::string out;      // standard output (a pipe)
    std::string terminal; // what reached the terminal on standard error
};

// Runs a program to its end with standard error on a pseudo-terminal (raw, 200 columns)
// and standard output on a pipe, as a person who sent the output to a file would.
TerminalRunResult RunWithTerminalStderr(const std::vector<std::string>& argv);

} // namespace quelvar::test

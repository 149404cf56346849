#pragma once

#include <string>
#include <vector>

namespace quelvar::test {

struct TerminalRunResult {
    int exitCode = -1;    // -1 when the process did not exit normally
    std::string out;      // the stream on a pipe
    std::string terminal; // what reached the terminal
};

// Runs a program to its end with standard error on a pseudo-terminal (raw, 200 columns)
// and standard output on a pipe, as a person who sent the output to a file would.
TerminalRunResult RunWithTerminalStderr(const std::vector<std::string>& argv);

// The same with standard output on a terminal of `rows` rows and standard error on a pipe
// (`out`).
TerminalRunResult RunWithTerminalStdout(const std::vector<std::string>& argv,
                                        unsigned short rows = 50);

} // namespace quelvar::test

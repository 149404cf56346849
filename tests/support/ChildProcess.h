#pragma once

#include "posix/UniqueFd.h"

#include <string>
#include <vector>

namespace quelvar::test {

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
    // The program's peak resident memory in KiB. The program starts in the test's memory
    // (vfork), so this is never below the test's own peak at that moment: bring that down
    // first (ResetPeakResident) when the figure matters.
    long peakResidentKib = 0;
};

// Runs a program to its end with empty standard input and returns what it printed.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// The two streams of a program about to start: what it writes to (its standard output
// and error) and where the test reads them.
struct ChildStreams {
    UniqueFd outWrite;
    UniqueFd errWrite;
    UniqueFd outRead;
    UniqueFd errRead;
};

// A pipe whose both ends close on exec, so that only a program's dup2 copy survives.
void MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd);

// Starts a program with empty standard input on the given streams, closes the test's
// copies of the write ends, reads both read ends until each has ended (end of file, or an
// error such as EIO on a terminal nobody holds any more), and waits for the program.
// Throws when it cannot be started.
ProcessResult RunCollecting(const std::vector<std::string>& argv, ChildStreams streams);

} // namespace quelvar::test

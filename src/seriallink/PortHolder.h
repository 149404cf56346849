#pragma once

#include <cstdint>
#include <string>

namespace quelvar {

// A program that uses a serial device: found among the open files of the processes, or
// named by the lock file it took.
struct PortHolder {
    std::int64_t pid = 0; // 0: unknown (a lock file that names no process)
    std::string command;  // the process's command name; empty when it cannot be read
    std::string lockFile; // the lock file that named it; empty when found by its open files
};

// "minicom (pid 1234)", "pid 1234", or, for a lock file that names no process, "an
// unknown program (the lock file /run/lock/LCK..ttyS0 names no process)".
std::string DescribeHolder(const PortHolder& holder);

} // namespace quelvar

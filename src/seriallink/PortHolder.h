#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quelvar {

// A program that uses a serial device: found among the open files of the processes, or
// named by the lock file it took.
struct PortHolder {
    pid_t pid = 0;        // 0: unknown (a lock file that names no process)
    std::string command;  // the process's command name; empty when it cannot be read
    std::string lockFile; // the lock file that named it; empty when found by its open files
};

// "minicom (pid 1234)", "pid 1234", or, for a lock file that names no process, "an
// unknown program (the lock file /run/lock/LCK..ttyS0 names no process)".
std::string DescribeHolder(const PortHolder& holder);

// The command name of a process (/proc/PID/comm); empty when it cannot be read.
std::string ProcessCommand(pid_t pid);

// For each of `devices` (character device numbers) that a process other than this one has
// open, the first such process. Only the processes whose open files this user may see
// are looked at (all of them for root). Only descriptors that lead to a file under /dev
// are looked at closer, so that the scan never waits on some other file system.
std::map<dev_t, PortHolder> FindDeviceHolders(const std::vector<dev_t>& devices);

std::optional<PortHolder> FindDeviceHolder(dev_t device);

} // namespace quelvar

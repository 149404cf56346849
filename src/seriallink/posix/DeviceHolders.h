#pragma once

#include "seriallink/PortHolder.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quelvar {

// Which processes have a device open, from their open files under /proc.

// The command name of a process (/proc/PID/comm); empty when it cannot be read.
std::string ProcessCommand(pid_t pid);

// For each of `devices` (character device numbers) that a process other than this one has
// open, the first such process. Only the processes whose open files this user may see
// are looked at (all of them for root). Only descriptors that lead to a file under /dev
// are looked at closer, so that the scan never waits on some other file system.
std::map<dev_t, PortHolder> FindDeviceHolders(const std::vector<dev_t>& devices);

std::optional<PortHolder> FindDeviceHolder(dev_t device);

} // namespace quelvar

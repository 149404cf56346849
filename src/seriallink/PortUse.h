#pragma once

#include "seriallink/PortHolder.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar {

// Who uses each of `devices` (paths), as far as this user can see. On POSIX: the live
// process its lock file names, otherwise a process other than this one that has it open;
// one scan of the processes serves them all. Windows does not tell who holds a port:
// nothing is known of any.
std::vector<std::optional<PortHolder>> FindPortUsers(const std::vector<std::string>& devices);

} // namespace quelvar

/*
 * Words a port's holder for messages: pid 0 selects the lock file text, an empty command leaves
 * the pid alone.
 */
#include "seriallink/PortHolder.h"

namespace quelvar {

std::string DescribeHolder(const PortHolder& holder) {
    if (holder.pid == 0)
        return "an unknown program (the lock file " + holder.lockFile + " names no process)";
    const std::string pid = "pid " + std::to_string(holder.pid);
    return holder.command.empty() ? pid : holder.command + " (" + pid + ")";
}

} // namespace quelvar

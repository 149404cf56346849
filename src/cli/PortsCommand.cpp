#include "cli/PortsCommand.h"

#include "cli/ExitCode.h"
#include "seriallink/ComPortNames.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace quelvar::cli {

int RunPortsCommand(std::FILE* out) {
    const std::vector<SerialPortInfo> present = ListSerialPorts();
    bool any = false;
    for (int index = 0; index < kComPortCount; ++index) {
        const int number = index + 1;
        const std::string path = ResolveComPort(number);
        if (path.empty())
            continue;
        any = true;
        const std::string variable = "QUELVAR_COM" + std::to_string(number);
        std::string description;
        if (const char* pinned = std::getenv(variable.c_str()); pinned && *pinned) {
            description = "(set by " + variable + ")";
        } else {
            description = present[static_cast<std::size_t>(index)].description;
        }
        std::fprintf(out, "%-6s %-20s %s\n", ComPortName(index).c_str(), path.c_str(),
                     description.c_str());
    }
    if (!any)
        std::fprintf(out, "No serial port is present (set QUELVAR_COM<n> to a device to pin "
                          "one).\n");
    return std::fflush(out) == 0 ? kExitSuccess : kExitFailure;
}

} // namespace quelvar::cli

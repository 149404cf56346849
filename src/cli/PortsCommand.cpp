#include "cli/PortsCommand.h"

#include "cli/ExitCode.h"
#include "seriallink/ComPortNames.h"
#include "seriallink/PortUse.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::cli {

int RunPortsCommand(std::FILE* out) {
    const std::vector<SerialPortInfo> present = ListSerialPorts();
    struct Row {
        int index;
        std::string device;
        std::string description;
    };
    std::vector<Row> rows;
    for (int index = 0; index < kComPortCount; ++index) {
        const int number = index + 1;
        const std::string path = ResolveComPort(number);
        if (path.empty())
            continue;
        std::string description;
        if (PinnedComPort(number)) {
            description = "(set by " + ComPortVariable(number) + ")";
        } else {
            description = present[static_cast<std::size_t>(index)].description;
        }
        rows.push_back({index, path, description});
    }

    std::vector<std::string> devices;
    devices.reserve(rows.size());
    for (const Row& row : rows)
        devices.push_back(row.device);
    const std::vector<std::optional<PortHolder>> users = FindPortUsers(devices);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string line = rows[i].description;
        if (users[i]) {
            if (!line.empty())
                line += ' ';
            line.append("[in use by ").append(DescribeHolder(*users[i])).append("]");
        }
        std::fprintf(out, "%-6s %-20s %s\n", ComPortName(rows[i].index).c_str(),
                     rows[i].device.c_str(), line.c_str());
    }
    if (rows.empty())
        std::fprintf(out, "No serial port is present (set QUELVAR_COM<n> to a device to pin "
                          "one).\n");
    return std::fflush(out) == 0 ? kExitSuccess : kExitFailure;
}

} // namespace quelvar::cli

/*
 * Lists the ports, looks up the holders of their devices in one call, and prints a row for each
 * port. The two lists are matched by index, so the device names are passed in listing order, empty
 * ones included. An empty listing gets a notice instead of rows.
 */
#include "cli/PortsCommand.h"

#include "cli/ExitCode.h"
#include "seriallink/ComPortNames.h"
#include "seriallink/PortUse.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::cli {

int RunPortsCommand(std::FILE* out) {
    const std::vector<PortListing> listing = ListComPorts();
    std::vector<std::string> devices;
    devices.reserve(listing.size());
    for (const PortListing& port : listing)
        devices.push_back(port.device);
    const std::vector<std::optional<PortHolder>> users = FindPortUsers(devices);
    for (std::size_t i = 0; i < listing.size(); ++i) {
        std::string line = listing[i].description;
        // A port without a holder keeps its plain description; the space is added only when there
        // is text before the bracket.
        if (users[i]) {
            if (!line.empty())
                line += ' ';
            line.append("[in use by ").append(DescribeHolder(*users[i])).append("]");
        }
        const std::string name = ComPortName(listing[i].index);
        // Where the COM name is the device itself, there is no device to show beside it.
        if (listing[i].device.empty())
            std::fprintf(out, "%-6s %s\n", name.c_str(), line.c_str());
        else
            std::fprintf(out, "%-6s %-20s %s\n", name.c_str(), listing[i].device.c_str(),
                         line.c_str());
    }
    if (listing.empty())
        std::fprintf(out, "%s\n", NoComPortText().c_str());
    // Output to a file or pipe may stay buffered until now, so a failure to deliver it may first
    // appear in this flush.
    return std::fflush(out) == 0 ? kExitSuccess : kExitFailure;
}

} // namespace quelvar::cli

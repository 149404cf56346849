/*
 * Tells which process uses each device, with answers in the order of the paths given. A holder
 * known from the locks comes first; the character devices left over share a single scan of /proc.
 */
#include "seriallink/PortUse.h"

#include "seriallink/posix/DeviceHolders.h"
#include "seriallink/posix/UucpLock.h"

#include <sys/stat.h>

namespace quelvar {

std::vector<std::optional<PortHolder>> FindPortUsers(const std::vector<std::string>& devices) {
    std::vector<std::optional<PortHolder>> users(devices.size());
    // 0 marks a path that a lock has answered or that is no character device; the last loop leaves
    // it alone.
    std::vector<dev_t> numbers(devices.size(), 0);
    std::vector<dev_t> unlocked;
    const UucpLock locks;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        users[i] = locks.FindHolder(devices[i]);
        struct stat device {};
        if (!users[i] && ::stat(devices[i].c_str(), &device) == 0 && S_ISCHR(device.st_mode)) {
            numbers[i] = device.st_rdev;
            unlocked.push_back(device.st_rdev);
        }
    }
    const std::map<dev_t, PortHolder> holders = FindDeviceHolders(unlocked);
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (const auto found = holders.find(numbers[i]); numbers[i] != 0 && found != holders.end())
            users[i] = found->second;
    return users;
}

} // namespace quelvar

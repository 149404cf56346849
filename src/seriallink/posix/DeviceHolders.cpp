/*
 * Finds the processes that have given character devices open by walking /proc: each numeric entry
 * is a process, each entry of its fd directory a link to an open file, and the device number
 * behind that link is compared with those wanted. The answer is a snapshot: processes may come and
 * go during the scan, and whatever can no longer be read is passed over.
 */
#include "seriallink/posix/DeviceHolders.h"

#include "posix/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

// unique_ptr does not call this for a null pointer, so a failed opendir needs no care here.
struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

Directory OpenDirectory(const std::string& path) {
    return Directory(::opendir(path.c_str()));
}

// The process id a /proc entry stands for; 0 for the entries that are no process.
pid_t ProcessId(const char* name) {
    pid_t pid = 0;
    for (const char* digit = name; *digit != '\0'; ++digit) {
        if (!std::isdigit(static_cast<unsigned char>(*digit)))
            return 0;
        // "421" builds up as 4, 42, 421, while "self" has already returned 0 at its first letter.
        pid = pid * 10 + (*digit - '0');
    }
    return pid;
}

// The character device behind one descriptor of another process, when it is one under
// /dev; 0 otherwise.
dev_t DeviceOfDescriptor(int descriptors, const char* name) {
    char target[16];
    const ssize_t length = ::readlinkat(descriptors, name, target, sizeof target);
    // readlinkat adds no terminator and cuts a long target to 16 bytes, which is enough as only
    // the first five are compared. The length test also covers its -1 on failure.
    if (length < 5 || std::memcmp(target, "/dev/", 5) != 0)
        return 0;
    struct stat file {};
    // Flags of 0 follow the link, so this describes the device and not the link in /proc.
    if (::fstatat(descriptors, name, &file, 0) != 0 || !S_ISCHR(file.st_mode))
        return 0;
    return file.st_rdev;
}

} // namespace

std::string ProcessCommand(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char name[64] = {};
    // Reading one byte less than the zeroed buffer holds keeps the text terminated.
    if (!file.IsValid() || ::read(file.Get(), name, sizeof name - 1) <= 0)
        return {};
    std::string command = name;
    while (!command.empty() && command.back() == '\n')
        command.pop_back();
    return command;
}

std::map<dev_t, PortHolder> FindDeviceHolders(const std::vector<dev_t>& devices) {
    std::map<dev_t, PortHolder> holders;
    const Directory processes = OpenDirectory("/proc");
    if (!processes || devices.empty())
        return holders;
    const pid_t self = ::getpid();
    // readdir is safe on a directory stream of this call's own.
    while (const dirent* process = ::readdir(processes.get())) { // NOLINT(concurrency-mt-unsafe)
        const pid_t pid = ProcessId(process->d_name);
        if (pid == 0 || pid == self)
            continue;
        // Another user's process: not readable unless this is root.
        const Directory descriptors =
            OpenDirectory("/proc/" + std::string(process->d_name) + "/fd");
        if (!descriptors)
            continue;
        while (const dirent* descriptor =
                   ::readdir(descriptors.get())) { // NOLINT(concurrency-mt-unsafe)
            if (descriptor->d_name[0] == '.')
                continue;
            const dev_t device = DeviceOfDescriptor(::dirfd(descriptors.get()), descriptor->d_name);
            // The first process found for a device is kept; later ones do not replace it.
            if (device == 0 || holders.count(device) != 0 ||
                std::find(devices.begin(), devices.end(), device) == devices.end())
                continue;
            holders[device] = PortHolder{pid, ProcessCommand(pid), {}};
        }
        // Stops once every device has a holder. A number listed twice in `devices` is counted
        // twice here, so the scan then runs to its end, with the same result.
        if (holders.size() == devices.size())
            break;
    }
    return holders;
}

std::optional<PortHolder> FindDeviceHolder(dev_t device) {
    std::map<dev_t, PortHolder> holders = FindDeviceHolders({device});
    if (holders.empty())
        return std::nullopt;
    // Only the one device was asked for, so the first entry is the only one.
    return holders.begin()->second;
}

} // namespace quelvar

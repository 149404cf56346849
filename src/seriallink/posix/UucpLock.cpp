#include "seriallink/posix/UucpLock.h"

#include "posix/UniqueFd.h"
#include "seriallink/posix/DeviceHolders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quelvar {

namespace {

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device's real path first, then the name it was given, when that differs.
std::vector<std::string> LockNames(const std::string& devicePath) {
    std::vector<std::string> names;
    if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
        names.push_back(FileName(real));
        std::free(real);
    }
    const std::string given = FileName(devicePath);
    if (names.empty() || names.front() != given)
        names.push_back(given);
    return names;
}

enum class LockState { None, Stale, Ours, Live };

// What a lock file says. Opened without following links or waiting on a fifo: the lock
// directory is writable by everyone.
LockState ReadLock(const std::string& path, PortHolder& holder) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    holder = PortHolder{0, {}, path};
    if (!file.IsValid()) {
        if (errno == ENOENT)
            return LockState::None;
        // A symbolic link is no lock file; one that cannot be read is someone's.
        return errno == ELOOP ? LockState::Stale : LockState::Live;
    }
    struct stat status {};
    char text[32] = {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return LockState::Stale;
    if (::read(file.Get(), text, sizeof text - 1) < 0)
        return LockState::Live;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // Nothing readable: just made by a program that has not written its pid yet, or
    // spoilt; either way not ours to remove.
    if (end == text || pid <= 0)
        return LockState::Live;
    if (pid == ::getpid())
        return LockState::Ours;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return LockState::Stale;
    holder.pid = static_cast<pid_t>(pid);
    holder.command = ProcessCommand(static_cast<pid_t>(pid));
    return LockState::Live;
}

} // namespace

std::optional<PortHolder> UucpLock::FindHolder(const std::string& devicePath) const {
    for (const std::string& name : LockNames(devicePath)) {
        PortHolder holder;
        if (ReadLock(m_directory + "/LCK.." + name, holder) == LockState::Live)
            return holder;
    }
    return std::nullopt;
}

bool UucpLock::Take(const std::string& devicePath, PortHolder& holder) {
    Release();
    const std::vector<std::string> names = LockNames(devicePath);
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string alias = m_directory + "/LCK.." + names[i];
        const LockState state = ReadLock(alias, holder);
        if (state == LockState::Live)
            return false;
        if (state == LockState::Stale)
            ::unlink(alias.c_str());
    }

    const std::string path = m_directory + "/LCK.." + names.front();
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    // Twice at most: a stale lock file is removed once, and then the way is free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const UniqueFd file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.IsValid()) {
            // Terminal programs of other users must be able to read it.
            ::fchmod(file.Get(), 0644);
            if (::write(file.Get(), text, static_cast<std::size_t>(length)) == length)
                m_path = path;
            else
                ::unlink(path.c_str()); // a lock file without our pid would lock out everyone
            return true;
        }
        if (errno != EEXIST)
            return true; // no lock files here: nothing to take
        switch (ReadLock(path, holder)) {
        case LockState::Live:
            return false;
        case LockState::Ours:
            m_path = path;
            return true;
        case LockState::None:
        case LockState::Stale:
            ::unlink(path.c_str());
            break;
        }
    }
    return true;
}

void UucpLock::Release() {
    if (m_path.empty())
        return;
    PortHolder holder;
    if (ReadLock(m_path, holder) == LockState::Ours)
        ::unlink(m_path.c_str());
    m_path.clear();
}

} // namespace quelvar

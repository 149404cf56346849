#pragma once

#include "seriallink/PortHolder.h"

#include <optional>
#include <string>

namespace quelvar {

// Where serial terminal programs put the lock files of the ports they use.
inline constexpr const char* kUucpLockDirectory = "/run/lock";

// The lock file convention of serial terminal programs (UUCP): while a program uses a
// device, the file LCK..NAME in the lock directory holds its process id as ten characters
// and a line end, NAME being the device's file name. A lock file whose process is gone is
// stale and counts for nothing.
//
// A device reached through a symbolic link may be locked under either name: both are
// looked at, and the device's real name is the one taken.
class UucpLock {
public:
    explicit UucpLock(std::string directory = kUucpLockDirectory)
        : m_directory(std::move(directory)) {}
    ~UucpLock() { Release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // The live process, other than this one, that a lock file of the device names; a lock
    // file that names no process counts as held by an unknown one.
    std::optional<PortHolder> FindHolder(const std::string& devicePath) const;

    // Takes the device's lock file, removing a stale one first. Fails with the holder
    // when another live process holds the device. Where no lock file can be written (no
    // lock directory, or no right to write there) it takes nothing and succeeds, so that
    // such a system can still use its ports.
    bool Take(const std::string& devicePath, PortHolder& holder);

    // Removes the lock file taken, if it still names this process.
    void Release();

private:
    std::string m_directory;
    std::string m_path;
};

} // namespace quelvar

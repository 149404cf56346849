#pragma once

#include "seriallink/posix/UucpLock.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace quelvar::test {

// The lock file that serial terminal programs look for while `device` is in use.
inline std::string LockFilePath(const std::string& device) {
    return std::string(kUucpLockDirectory) + "/LCK.." + device.substr(device.rfind('/') + 1);
}

// What a lock file taken by process `pid` holds: the pid in ten characters and a line end.
inline std::string LockFileText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A lock file written by the test, as a terminal program would leave it; removed at the
// end, also when an assertion ends the test early.
class PlantedLock {
public:
    PlantedLock(std::string path, const std::string& text) : m_path(std::move(path)) {
        std::ofstream file(m_path);
        file << text;
        EXPECT_TRUE(file.flush()) << "cannot write the lock file " << m_path;
    }
    ~PlantedLock() { ::unlink(m_path.c_str()); }
    PlantedLock(const PlantedLock&) = delete;
    PlantedLock& operator=(const PlantedLock&) = delete;

private:
    std::string m_path;
};

} // namespace quelvar::test

#pragma once

#include "seriallink/UucpLock.h"

#include <string>

namespace quelvar::test {

// The lock file that serial terminal programs look for while `device` is in use.
inline std::string LockFilePath(const std::string& device) {
    return std::string(kUucpLockDirectory) + "/LCK.." + device.substr(device.rfind('/') + 1);
}

} // namespace quelvar::test

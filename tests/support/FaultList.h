#pragma once

#include "module-sim/Fault.h"

#include <string>
#include <vector>

namespace quelvar::test {

// The substitute module's faults from their texts ("erase:nak:F", "3:silence", ...); a
// text that is not a fault fails the test that gave it.
std::vector<modulesim::Fault> ParseFaults(const std::vector<std::string>& texts);

} // namespace quelvar::test

#pragma once

#include <string>
#include <vector>

namespace quelvar::test {

// Where the positions a progress bar showed, each written "position/maximum" in the order
// they were seen, go back: within one range they only grow, until the bar is set back to 0
// at the end. Empty when they never do.
std::string WhereTheCountGoesBack(const std::vector<std::string>& seen);

} // namespace quelvar::test

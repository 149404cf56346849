#pragma once

#include <string>
#include <vector>

namespace quelvar::test {

// Where the positions a progress bar showed, each written "position/maximum" in the order
// they were seen, go back: within one range they only grow, until the bar is set back to 0
// at the end. Empty when they never do.
std::string WhereTheCountGoesBack(const std::vector<std::string>& seen);

// For runs that each count `records` positions, set the bar to 0 at the end of the sending,
// hand over one more position (records / 2) after that end, and unlock the window (0 of
// 0..100): checks that in each run the counts rise, that nothing but that one position
// follows the 0 of the end, and that it comes right before the unlocked window. Returns
// how many runs showed that last position.
int ExpectEachRunsCountInOrder(const std::vector<std::string>& seen, int records);

} // namespace quelvar::test

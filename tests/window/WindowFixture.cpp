/*
 * Finds the first exact match, so later repeats of a call go unseen.
 */
#include "WindowFixture.h"

#include <algorithm>

namespace quelvar::test {

std::size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::ranges::find(calls, call) - calls.begin());
}

} // namespace quelvar::test

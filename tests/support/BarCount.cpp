/*
 * Checks the steps that a progress bar went through, each written as "value/range". One function
 * returns the first step that goes back against the rules; the other checks the steps of several
 * runs with test expectations and counts those runs.
 */
#include "BarCount.h"

#include <gtest/gtest.h>

namespace quelvar::test {

namespace {

int Value(const std::string& step) {
    return std::stoi(step.substr(0, step.find('/')));
}

int Range(const std::string& step) {
    return std::stoi(step.substr(step.find('/') + 1));
}

} // namespace

std::string WhereTheCountGoesBack(const std::vector<std::string>& seen) {
    int last = -1;
    int maximum = -1;
    bool emptied = false;
    for (const std::string& step : seen) {
        const int value = Value(step);
        const int range = Range(step);
        if (range != maximum) {
            maximum = range;
            last = -1;
            emptied = false;
        }
        if (emptied && value != 0)
            return step + " after the bar was set back to 0";
        // One fall to 0 is allowed, then only zeros until the range changes: 1/4, 3/4, 0/4, 1/4 is
        // reported at its last step.
        if (value == 0 && last > 0)
            emptied = true;
        else if (value < last)
            return step + " after " + std::to_string(last);
        last = value;
    }
    return {};
}

// With 4 records, a run may read 1/4, 3/4, 4/4, 0/4, 2/4, 0/100. The 2/4 (records / 2) counts as
// the end of a run wherever it stands, and `records` must not be 100, the range that marks the
// unlocked window.
int ExpectEachRunsCountInOrder(const std::vector<std::string>& seen, int records) {
    const std::string zero = "0/" + std::to_string(records);
    const std::string afterTheEnd = std::to_string(records / 2) + "/" + std::to_string(records);
    int runs = 0;
    int last = 0;
    bool ended = false;
    for (std::size_t at = 0; at < seen.size(); ++at) {
        const std::string& step = seen[at];
        const int value = Value(step);
        if (step.ends_with("/100")) {
            EXPECT_EQ(value, 0) << "the unlocked window is at 0";
            last = 0;
            ended = false;
        } else if (step == afterTheEnd) {
            ++runs;
            EXPECT_TRUE(at + 1 == seen.size() || seen[at + 1].ends_with("/100"))
                << "nothing comes between it and the unlocked window";
        } else if (step == zero) {
            ended = true;
        } else {
            EXPECT_FALSE(ended) << step << " after the 0 of the end";
            EXPECT_GT(value, last) << step;
            last = value;
        }
    }
    return runs;
}

} // namespace quelvar::test

#include "BarCount.h"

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
        if (value == 0 && last > 0)
            emptied = true;
        else if (value < last)
            return step + " after " + std::to_string(last);
        last = value;
    }
    return {};
}

} // namespace quelvar::test

#pragma once

#include <ctime>

namespace quelvar::test {

// A clock for the log's time stamp that always reads 5 March 2010, 9:07:02.
inline bool FixedLocalTime(std::tm& local) {
    local = {};
    local.tm_year = 2010 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_sec = 2;
    return true;
}

} // namespace quelvar::test

#pragma once

#include <ctime>

namespace quelvar {

// The current time in this computer's time zone, safe to call from any thread (the C
// library's localtime is not). False when the clock or the zone cannot be read.
bool CurrentLocalTime(std::tm& local);

} // namespace quelvar

/*
 * Reads the clock, then lets localtime_r fill the caller's own buffer.
 */
#include "platform/LocalTime.h"

namespace quelvar {

bool CurrentLocalTime(std::tm& local) {
    const std::time_t now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &local) != nullptr;
}

} // namespace quelvar

#pragma once

#include <string>
#include <system_error>

namespace quelvar {

// The system's text for an errno value ("No such file or directory"), as std::strerror
// gives it, but safe to call from any thread: the runs report from their worker threads.
inline std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace quelvar

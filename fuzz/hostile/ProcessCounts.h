#pragma once

#include <cstddef>
#include <string>

namespace quelvar::hostile {

// The open file descriptors and the threads of this process, from /proc/self.
struct ProcessCounts {
    std::size_t descriptors = 0;
    std::size_t threads = 0;

    static ProcessCounts Now();

    bool operator==(const ProcessCounts&) const = default;
};

// Waits up to `patienceMs` for the counts to come back to `before`: a thread that has been
// joined may still be listed for a moment while the system finishes it. Empty when they
// did; otherwise what is left behind.
std::string LeftBehind(const ProcessCounts& before, unsigned patienceMs);

} // namespace quelvar::hostile

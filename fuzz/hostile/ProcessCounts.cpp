#include "hostile/ProcessCounts.h"

#include <chrono>
#include <dirent.h>
#include <memory>
#include <thread>

namespace quelvar::hostile {

namespace {

struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// The entries of a /proc directory, "." and ".." left out; the directory's own descriptor,
// open while it is read, is counted among /proc/self/fd every time alike.
std::size_t CountEntries(const char* path) {
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(path));
    std::size_t count = 0;
    if (!directory)
        return count;
    // readdir is safe on a directory stream of this call's own.
    while (const dirent* entry = ::readdir(directory.get())) { // NOLINT(concurrency-mt-unsafe)
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            ++count;
    }
    return count;
}

} // namespace

ProcessCounts ProcessCounts::Now() {
    return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task")};
}

std::string LeftBehind(const ProcessCounts& before, unsigned patienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    ProcessCounts now = ProcessCounts::Now();
    while (!(now == before) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = ProcessCounts::Now();
    }
    if (now == before)
        return {};
    return std::to_string(before.descriptors) + " descriptors and " +
           std::to_string(before.threads) + " threads before the run, " +
           std::to_string(now.descriptors) + " and " + std::to_string(now.threads) + " after";
}

} // namespace quelvar::hostile

/*
 * Measures the running process through /proc and getrusage. Descriptors and threads are counted as
 * folder entries, and memory figures are read from the status file. RunningSampler polls its
 * creator's state from a second thread; its two counters are plain integers, so they may be read
 * only after Stop has joined that thread.
 */
#include "ProcessUsage.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace quelvar::test {

namespace {

std::size_t EntriesOf(const char* folder) {
    std::error_code error;
    std::size_t count = 0;
    // An error ends the loop without throwing, so a folder that cannot be opened counts as 0.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// A "Name:   N kB" line of /proc/self/status.
std::size_t StatusKib(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a longer name with the same beginning from matching. stoul skips the
        // blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120.
        if (line.starts_with(name + ":"))
            return std::stoul(line.substr(name.size() + 1));
    }
    return 0;
}

} // namespace

std::size_t OpenFdCount() {
    // The iterator's own descriptor is counted too, on every call alike.
    return EntriesOf("/proc/self/fd");
}

std::size_t ThreadCount() {
    return EntriesOf("/proc/self/task");
}

std::chrono::microseconds ThreadCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    // A time of 1 s and 250000 µs becomes 1250000 µs.
    const auto micros = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// The thread id is taken here, on the creating thread; inside the lambda it would be the sampler's
// own.
RunningSampler::RunningSampler()
    : m_statPath("/proc/self/task/" + std::to_string(::gettid()) + "/stat") {
    m_thread = std::thread([this] {
        while (!m_stop) {
            // The state is the first field after the command name in parentheses.
            std::ifstream stat(m_statPath);
            std::string line;
            std::getline(stat, line);
            // The last parenthesis is sought because a command name may contain one: in "12 (a) b)
            // R 1" the state stands two characters after the second ")".
            const std::size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size()) {
                ++m_samples;
                if (line[close + 2] == 'R')
                    ++m_running;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

// May be called again, as the destructor does after an explicit Stop: a joined thread is no longer
// joinable.
void RunningSampler::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

double RunningSampler::RunningShare() const {
    return m_samples == 0 ? 0.0 : static_cast<double>(m_running) / static_cast<double>(m_samples);
}

std::size_t ResidentKib() {
    return StatusKib("VmRSS");
}

std::size_t PeakResidentKib() {
    return StatusKib("VmHWM");
}

bool ResetPeakResident() {
    // Writing 5 to clear_refs resets the peak (Linux 4.0 and later).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the write, so only the flush lets a refusal by the system show in good().
    clear.flush();
    return clear.good();
}

} // namespace quelvar::test

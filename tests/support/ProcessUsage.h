#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace quelvar::test {

// What this process holds and uses, as a test looks at it around the code it runs: to see
// that nothing is left open or running, that a wait does not spin, and how much memory a
// step needs at its peak.

std::size_t OpenFdCount(); // entries of /proc/self/fd
std::size_t ThreadCount(); // entries of /proc/self/task

// CPU time (user and system) that the calling thread has used so far.
std::chrono::microseconds ThreadCpuTime();

// Looks, every few milliseconds from a thread of its own, whether the thread that made it
// is running or ready to run (state R), until Stop. A thread that sleeps through its waits
// is seldom found so and one that spins nearly always, however loaded the machine is (its
// CPU time alone tells little there: a spinning thread gets little of it).
class RunningSampler {
public:
    RunningSampler();
    ~RunningSampler() { Stop(); }
    RunningSampler(const RunningSampler&) = delete;
    RunningSampler& operator=(const RunningSampler&) = delete;

    void Stop();
    std::size_t Samples() const { return m_samples; }
    // The share of the samples that found the thread running or ready to run, 0 to 1.
    double RunningShare() const;

private:
    std::string m_statPath;
    std::atomic<bool> m_stop{false};
    std::size_t m_samples = 0;
    std::size_t m_running = 0;
    std::thread m_thread;
};

// Resident memory now, and its peak (VmRSS and VmHWM), in KiB; 0 when unknown.
std::size_t ResidentKib();
std::size_t PeakResidentKib();

// Brings the peak back down to what is resident now, so that PeakResidentKib tells the
// peak of what runs next. False where the system does not allow it.
bool ResetPeakResident();

} // namespace quelvar::test

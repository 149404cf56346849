#pragma once

#include <chrono>
#include <cstddef>

namespace quelvar::test {

// What this process holds and uses, as a test looks at it around the code it runs: to see
// that nothing is left open or running, that a wait does not spin, and how much memory a
// step needs at its peak.

std::size_t OpenFdCount(); // entries of /proc/self/fd
std::size_t ThreadCount(); // entries of /proc/self/task

// CPU time (user and system) that the calling thread has used so far.
std::chrono::microseconds ThreadCpuTime();

// Resident memory now, and its peak (VmRSS and VmHWM), in KiB; 0 when unknown.
std::size_t ResidentKib();
std::size_t PeakResidentKib();

// Brings the peak back down to what is resident now, so that PeakResidentKib tells the
// peak of what runs next. False where the system does not allow it.
bool ResetPeakResident();

} // namespace quelvar::test

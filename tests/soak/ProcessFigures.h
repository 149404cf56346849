#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quelvar::test {

// What a process holds of the system: open file descriptors, threads, resident memory.
struct ProcessFigures {
    std::size_t openFds = 0;
    std::size_t threads = 0;
    std::size_t residentKiB = 0;
};

// This process's figures now, from /proc/self.
ProcessFigures ReadProcessFigures();

// This process's figures once it has settled: the lowest of each seen over `span`. A
// thread that has finished its work but not yet left, or a descriptor about to be closed,
// only ever adds to a reading.
ProcessFigures
SettledProcessFigures(std::chrono::milliseconds span = std::chrono::milliseconds(150));

// How far resident memory may rise between two readings of a long run of uploads that
// leaks nothing; none (SIZE_MAX) where the allocator keeps freed memory on purpose.
std::size_t ResidentGrowthAllowanceKiB();

// The soak's figures as one line: "fds 9 -> 9, threads 4 -> 4, RSS 11000 -> 11200 KiB
// (+200 KiB)".
std::string FiguresLine(const ProcessFigures& early, const ProcessFigures& late);

// Prints the figures at run 10 and at the last run with the time the runs took, and fails
// the test where descriptors or threads grew, or memory grew beyond the allowance.
void ReportAndCheckGrowth(const std::string& soak, int runs, const ProcessFigures& atRunTen,
                          const ProcessFigures& atLastRun,
                          std::chrono::steady_clock::duration took);

} // namespace quelvar::test

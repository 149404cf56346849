#include "ProcessFigures.h"

#include "Sanitizers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace quelvar::test {

namespace {

std::size_t CountEntries(const char* folder) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// The number after "Name:" in /proc/self/status; 0 when there is none.
std::size_t StatusField(const std::string& status, const std::string& name) {
    const std::size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 10);
}

} // namespace

ProcessFigures ReadProcessFigures() {
    std::ifstream file("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    ProcessFigures figures;
    // The listing's own descriptor is counted in every reading alike.
    figures.openFds = CountEntries("/proc/self/fd");
    figures.threads = CountEntries("/proc/self/task");
    figures.residentKiB = StatusField(status, "VmRSS");
    return figures;
}

ProcessFigures SettledProcessFigures(std::chrono::milliseconds span) {
    ProcessFigures lowest = ReadProcessFigures();
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const ProcessFigures now = ReadProcessFigures();
        lowest.openFds = std::min(lowest.openFds, now.openFds);
        lowest.threads = std::min(lowest.threads, now.threads);
        lowest.residentKiB = std::min(lowest.residentKiB, now.residentKiB);
    }
    return lowest;
}

std::size_t ResidentGrowthAllowanceKiB() {
    if (kSanitizedBuild) {
        // AddressSanitizer holds freed blocks back in its quarantine (up to 256 MB) so that a
        // use after free is caught, and ThreadSanitizer keeps the history of every thread and
        // lock it has seen: memory rises however little leaks. LeakSanitizer judges leaks
        // there, at the end of the program.
        return SIZE_MAX;
    }
    // The allocator's arenas and free lists, and Qt's caches (fonts, glyphs, pixmaps),
    // settle within the first runs but can still move by a few hundred KiB. A leak of
    // 2 KiB a run shows as 2 MB over 990 runs.
    return std::size_t{2} * 1024;
}

std::string FiguresLine(const ProcessFigures& early, const ProcessFigures& late) {
    const long long growth =
        static_cast<long long>(late.residentKiB) - static_cast<long long>(early.residentKiB);
    char line[160];
    std::snprintf(line, sizeof line,
                  "fds %zu -> %zu, threads %zu -> %zu, RSS %zu -> %zu KiB (%+lld KiB)",
                  early.openFds, late.openFds, early.threads, late.threads, early.residentKiB,
                  late.residentKiB, growth);
    return line;
}

void ReportAndCheckGrowth(const std::string& soak, int runs, const ProcessFigures& atRunTen,
                          const ProcessFigures& atLastRun,
                          std::chrono::steady_clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    std::printf("[ soak     ] %s: %d runs in %.1f s (%.1f ms a run)\n", soak.c_str(), runs, seconds,
                1000.0 * seconds / runs);
    std::printf("[ soak     ] run 10 -> run %d: %s\n", runs,
                FiguresLine(atRunTen, atLastRun).c_str());
    std::fflush(stdout);
    testing::Test::RecordProperty("figures", FiguresLine(atRunTen, atLastRun));
    testing::Test::RecordProperty("seconds", std::to_string(seconds));

    EXPECT_EQ(atLastRun.openFds, atRunTen.openFds) << "open file descriptors";
    EXPECT_EQ(atLastRun.threads, atRunTen.threads) << "threads";
    const std::size_t allowance = ResidentGrowthAllowanceKiB();
    if (allowance == SIZE_MAX) {
        std::printf(
            "[ soak     ] resident memory not judged: the sanitizer's bookkeeping grows it\n");
        return;
    }
    EXPECT_LE(atLastRun.residentKiB, atRunTen.residentKiB + allowance)
        << "resident memory grew by more than " << allowance << " KiB";
}

} // namespace quelvar::test

/*
 * Drives a soak by passing planned runs one after another to the caller's `upload` and sorting
 * what comes back. A non-empty problem is a failure, while a disturbed run without one is only
 * printed and counted against an allowance. Process figures settled after the reference run are
 * finally compared with those after the last.
 */
#include "SoakLoop.h"

#include "ProcessFigures.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace quelvar::test {

namespace {

// Enough failed runs to see what goes wrong; the rest would say the same.
constexpr int kMostFailuresShown = 5;
// The run after which the process has warmed up: its figures are the reference.
constexpr int kReferenceRun = 10;

} // namespace

void RunSoak(const std::string& name, int silentEvery,
             const std::function<SoakOutcome(const SoakRun& run, int index)>& upload) {
    const int runs = SoakRunCount();
    ProcessFigures atReference;
    std::chrono::steady_clock::duration took{};
    int failures = 0;
    int reportsMissed = 0;
    int portsTaken = 0;
    for (int index = 0; index < runs && failures < kMostFailuresShown; ++index) {
        const SoakRun& run = SoakRunAt(index, silentEvery);
        const auto start = std::chrono::steady_clock::now();
        const SoakOutcome outcome = upload(run, index);
        // Only the upload is timed, so the settling wait after run 10 does not raise the reported
        // time per run.
        took += std::chrono::steady_clock::now() - start;
        reportsMissed += outcome.verdict == SoakVerdict::FlashReportMissed ? 1 : 0;
        portsTaken += outcome.verdict == SoakVerdict::PortTakenByAnotherProgram ? 1 : 0;
        if (outcome.problem.empty() && outcome.verdict != SoakVerdict::AsPlanned)
            std::printf("[ soak     ] %s run %d (%s) disturbed: %s\n", name.c_str(), index + 1,
                        run.name, outcome.hint.c_str());
        if (!outcome.problem.empty()) {
            ++failures;
            ADD_FAILURE() << name << " run " << index + 1 << " (" << run.name
                          << "): " << outcome.problem;
        }
        if (index + 1 == kReferenceRun)
            atReference = SettledProcessFigures();
    }
    // Returns from RunSoak on failure. After five failures in the first five runs, `atReference`
    // would still be all zeros and the growth comparison meaningless.
    ASSERT_EQ(failures, 0);

    std::printf("[ soak     ] %s: runs disturbed by the machine: %d missed the flash report, "
                "%d found their serial line taken by another program\n",
                name.c_str(), reportsMissed, portsTaken);
    // Both kinds of disturbance share one allowance; exceeding it still lets the growth check run.
    EXPECT_LE(reportsMissed + portsTaken, DisturbedRunAllowance(runs))
        << "disturbed runs: more than a busy machine explains";
    ReportAndCheckGrowth(name, runs, atReference, SettledProcessFigures(), took);
}

} // namespace quelvar::test

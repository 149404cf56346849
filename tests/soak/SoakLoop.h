#pragma once

#include "SoakPlan.h"

#include <functional>
#include <string>

namespace quelvar::test {

// What one run of a soak came to: empty `problem` when it ended as planned, or as a
// disturbance that the soak allows.
struct SoakOutcome {
    std::string problem;
    SoakVerdict verdict = SoakVerdict::AsPlanned;
    std::string hint; // the front end's hint on a failure: names what disturbed a run
};

// Makes SoakRunCount() runs of the plan through `upload`, one after the other, and fails
// the test for each run that does not end as planned (showing the first few), for more
// disturbed runs than allowed, and for descriptors, threads or memory that the process
// holds at the last run but did not hold at the tenth. Prints the figures.
void RunSoak(const std::string& name, int silentEvery,
             const std::function<SoakOutcome(const SoakRun& run, int index)>& upload);

} // namespace quelvar::test

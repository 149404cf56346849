#pragma once

#include "cli/StationTarget.h"
#include "cli/TargetResult.h"

#include <string>
#include <vector>

namespace quelvar::cli {

// How many modules of a batch took the firmware, failed, or were cancelled.
struct BatchCounts {
    std::size_t modules = 0;
    std::size_t loaded = 0;
    std::size_t failed = 0;
    std::size_t cancelled = 0;
};

BatchCounts CountBatch(const std::vector<TargetResult>& results);

// The batch's summary for a person: a heading line ("Batch 2: 7 of 8 modules loaded, 1
// failed"), then a table with a line per module: its name, run time and outcome, and under
// the outcome of a module that failed, the hint.
std::string SummaryTable(int batch, const std::vector<StationTarget>& targets,
                         const std::vector<TargetResult>& results);

// The same counts for a script: {"event":"batch","batch":2,"modules":8,"loaded":7,
// "failed":1,"cancelled":0,"code":1}, code being the batch's exit code.
std::string BatchEvent(int batch, const BatchCounts& counts, int code);

} // namespace quelvar::cli

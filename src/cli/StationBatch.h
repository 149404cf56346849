#pragma once

#include "cli/SharedOutput.h"
#include "cli/StationLog.h"
#include "cli/StationTarget.h"
#include "cli/TargetResult.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quelvar::cli {

// What a station does, as the command line gives it.
struct StationOptions {
    UploadOptions run; // the file, how to read it, --json, the links' settings: every run's
    std::vector<StationTarget> targets;
    std::string logPath; // --log; empty: none
    bool repeat = false; // --repeat
};

// How a batch is shown: a board of lines rewritten in place on a terminal, every run's lines
// marked with its module's name, or JSON objects that name it.
enum class StationView { Board, Lines, Json };

// Where a batch reports: standard output (shared by the runs), standard error (the hints),
// and the station's log when there is one.
struct StationStreams {
    SharedOutput& out;
    SharedOutput& err;
    StationLog* log = nullptr;
    std::string logPath;
};

// One batch: the file read and checked once, before any module is touched (a refused file
// touches none), then every module loaded with it, the serial ones side by side on threads
// of their own and the network ones one after the other beside them (UDP port 11 at both
// ends allows one exchange at a time). Ctrl-C cancels every run at its next exchange. Ends
// with the batch's summary. Returns the batch's exit code: 0 when every module took the
// firmware (and every log line was written), 130 when the batch was cancelled, 1 otherwise.
int RunStationBatch(int batch, const StationOptions& options, StationView view,
                    StationStreams& streams);

} // namespace quelvar::cli

#include "cli/StationCommand.h"

#include "cli/Console.h"
#include "cli/ExitCode.h"

#include <algorithm>

namespace quelvar::cli {

namespace {

// Waits for the user to ready the next batch: true once a line came, false at the end of
// the input.
bool NextBatchWanted(int batch, std::FILE* in, SharedOutput& err) {
    std::string prompt = "Batch ";
    prompt += std::to_string(batch);
    prompt += " done. Put the next modules in place and press Enter to load them (end of input "
              "stops).\n";
    err.Write(prompt);
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF)
            return false;
        if (c == '\n')
            return true;
    }
}

// The board needs a line per module on the screen at once: the cursor cannot go back up to
// a line that has scrolled away. A terminal too small for it gets the marked lines.
StationView ChooseView(const StationOptions& options, std::FILE* out) {
    if (options.run.json)
        return StationView::Json;
    if (!IsConsole(out))
        return StationView::Lines;
    const int rows = ConsoleRows(out);
    if (rows > 0 && options.targets.size() >= static_cast<std::size_t>(rows))
        return StationView::Lines;
    return StationView::Board;
}

} // namespace

int RunStationCommand(const StationOptions& options, std::FILE* out, std::FILE* err, std::FILE* in,
                      const std::function<bool()>& socketLayerUsable) {
    OutliveClosedReaders();
    const bool anyNetwork =
        std::any_of(options.targets.begin(), options.targets.end(),
                    [](const StationTarget& target) { return target.link == UploadLink::Network; });
    if (anyNetwork && !CheckSocketLayer(err, socketLayerUsable))
        return kExitFailure;

    SharedOutput sharedOut(out);
    SharedOutput sharedErr(err);
    StationLog log;
    StationStreams streams{sharedOut, sharedErr, nullptr, options.logPath};
    if (!options.logPath.empty()) {
        std::string reason;
        if (!log.Open(options.logPath, reason)) {
            std::fprintf(err, "quelvar-cli: the log file \"%s\" cannot be opened: %s\n",
                         options.logPath.c_str(), reason.c_str());
            return kExitFailure;
        }
        streams.log = &log;
    }

    const StationView view = ChooseView(options, out);
    int code = kExitSuccess;
    for (int batch = 1;; ++batch) {
        const int batchCode = RunStationBatch(batch, options, view, streams);
        if (batchCode != kExitSuccess && code != kExitCancelled)
            code = batchCode;
        if (!options.repeat || batchCode == kExitCancelled ||
            !NextBatchWanted(batch, in, sharedErr))
            break;
    }
    return code;
}

} // namespace quelvar::cli

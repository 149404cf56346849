#include "cli/StationBatch.h"

#include "cli/BoardHost.h"
#include "cli/ConsoleHost.h"
#include "cli/ExitCode.h"
#include "cli/InterruptHandler.h"
#include "cli/JsonHost.h"
#include "cli/StationSummary.h"
#include "firmware/FileDigest.h"
#include "platform/SystemError.h"
#include "upload/LinkChoice.h"
#include "upload/UploadSequence.h"

#include <memory>
#include <thread>

namespace quelvar::cli {

namespace {

// The batch's firmware, read and checked once for every module.
struct BatchFirmware {
    std::string text;
    UploadRecords records;
    FirmwareFormat format = FirmwareFormat::SRecord;
    std::string sha256; // with a log only
};

// A refusal of the file that no check step made: it cannot be hashed, or it changed while
// it was read.
TargetResult DigestRefusal(const std::string& text) {
    TargetResult refusal;
    refusal.message = ShownMessage{text, "Firmware file checking error", MessageKind::Error};
    return refusal;
}

// Reads and checks the file, and hashes it when the batch is logged: before and after the
// check, so that the log never names a digest of other contents than the ones sent. None
// when the file can be sent; otherwise the refusal, as a run's check step would report it.
std::optional<TargetResult> ReadBatchFirmware(const StationOptions& options, bool withDigest,
                                              BatchFirmware& firmware) {
    const std::string& path = options.run.path;
    int digestError = 0;
    std::optional<std::string> before;
    if (withDigest)
        before = FileSha256(path, digestError);

    UploadOutcome outcome;
    outcome.path = path;
    if (const std::optional<StepFailure> failure = CheckFirmwareFile(
            path, options.run.reading, firmware.text, firmware.records, outcome)) {
        outcome.failedStep = STEP_CHECK;
        TargetResult refusal;
        refusal.outcome = outcome;
        refusal.message = ShownMessage{failure->boxText, failure->caption, MessageKind::Error};
        refusal.hint = HintFor(refusal.outcome);
        return refusal;
    }
    firmware.format = outcome.format.value_or(FirmwareFormat::SRecord);
    if (!withDigest)
        return std::nullopt;

    const std::optional<std::string> after = FileSha256(path, digestError);
    if (!before || !after)
        return DigestRefusal("The SHA-256 of the file \"" + path + "\" can not be made: " +
                             (digestError != 0 ? ErrorText(digestError)
                                               : std::string("the system's library failed")));
    if (*before != *after)
        return DigestRefusal("The file \"" + path +
                             "\" changed while it was read: load it again once it is complete");
    firmware.sha256 = *after;
    return std::nullopt;
}

// Shows a refused file as one run would: the message, the JSON result, the hint.
void ReportRefusal(const TargetResult& refusal, const StationOptions& options, StationView view,
                   StationStreams& streams) {
    const UploadTarget target{options.run.path, {}, 0, options.run.reading};
    const ShownMessage& message = *refusal.message;
    if (view == StationView::Json) {
        JsonHost host(target, streams.out.File());
        host.ShowMessage(message.text, message.caption, message.kind);
        host.Result(refusal.outcome);
    } else {
        ConsoleHost host(target, streams.out.File(), nullptr);
        host.ShowMessage(message.text, message.caption, message.kind);
    }
    if (!refusal.hint.empty())
        streams.err.Write("quelvar-cli: " + refusal.hint + "\n");
}

// What a run of one module of the batch shares with the others.
struct BatchRun {
    BatchRun(const StationOptions& options, StationView view, StationStreams& streams,
             const BatchFirmware& firmware)
        : options(options), view(view),
          streams(streams), checked{firmware.records, firmware.format}, sha256(firmware.sha256) {}

    const StationOptions& options;
    StationView view;
    StationStreams& streams;
    const CheckedFirmware checked;
    const std::string& sha256;
    CancelRequest cancel;
    StationBoard* board = nullptr;
    std::atomic<bool> logFailed{false};
};

TargetResult ResultOf(const ConsoleHostBase& host) {
    TargetResult result;
    result.outcome = host.Outcome();
    result.message = host.LastMessage();
    result.hint = HintFor(result.outcome);
    return result;
}

// The run of module `row` on the host the batch's view asks for.
TargetResult RunOnHost(BatchRun& batch, std::size_t row, const UploadOptions& options,
                       ModuleLink& link) {
    const std::string& name = batch.options.targets[row].name;
    const auto run = [&](ConsoleHostBase& host) {
        UploadProc(host, host.Logger(), link, &batch.cancel, &batch.checked);
        return ResultOf(host);
    };
    switch (batch.view) {
    case StationView::Json: {
        JsonHost host(RunTargetOf(options), batch.streams.out, name);
        TargetResult result = run(host);
        host.Result(result.outcome);
        return result;
    }
    case StationView::Lines: {
        ConsoleHost host(RunTargetOf(options), batch.streams.out, name);
        return run(host);
    }
    case StationView::Board:
        break;
    }
    BoardHost host(RunTargetOf(options), *batch.board, row);
    return run(host);
}

// Loads module `row` and reports its end: the board's line, the hint, the log's line.
TargetResult LoadModule(BatchRun& batch, std::size_t row) {
    const StationTarget& target = batch.options.targets[row];
    const UploadOptions options = OptionsFor(batch.options.run, target);
    const auto start = std::chrono::steady_clock::now();
    TargetResult result;
    {
        const std::unique_ptr<ModuleLink> link =
            MakeModuleLink(options.link, options.network, SerialSettingsOf(options), &batch.cancel);
        result = RunOnHost(batch, row, options, *link);
    }
    result.took = std::chrono::steady_clock::now() - start;

    if (batch.board != nullptr)
        batch.board->Finish(row, OutcomeText(result) + "  " + RunTime(result));
    else if (!result.hint.empty())
        batch.streams.err.WriteLines(LinePrefix(target.name), "quelvar-cli: " + result.hint + "\n");
    if (batch.streams.log != nullptr) {
        std::string reason;
        if (!batch.streams.log->Append(
                {target.name, batch.options.run.path, batch.sha256, OutcomeText(result)}, reason)) {
            batch.logFailed = true;
            batch.streams.err.Write("quelvar-cli: the log file \"" + batch.streams.logPath +
                                    "\" could not be written for " + target.name + ": " + reason +
                                    "\n");
        }
    }
    return result;
}

// Every module of the batch: each serial one on a thread of its own, the network ones in
// turn on one more thread.
std::vector<TargetResult> LoadModules(BatchRun& batch) {
    const std::vector<StationTarget>& targets = batch.options.targets;
    std::vector<TargetResult> results(targets.size());
    std::vector<std::size_t> networkRows;
    std::vector<std::jthread> threads;
    for (std::size_t row = 0; row < targets.size(); ++row) {
        if (targets[row].link == UploadLink::Network)
            networkRows.push_back(row);
        else
            threads.emplace_back(
                [&batch, &results, row] { results[row] = LoadModule(batch, row); });
    }
    if (batch.board != nullptr) {
        for (std::size_t i = 1; i < networkRows.size(); ++i)
            batch.board->SetStatus(networkRows[i], "waiting: one network upload at a time");
    }
    if (!networkRows.empty()) {
        threads.emplace_back([&batch, &results, &networkRows] {
            for (const std::size_t row : networkRows)
                results[row] = LoadModule(batch, row);
        });
    }
    threads.clear(); // joins them
    return results;
}

std::vector<std::string> TargetNames(const std::vector<StationTarget>& targets) {
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const StationTarget& target : targets)
        names.push_back(target.name);
    return names;
}

int BatchExitCode(const BatchCounts& counts) {
    if (counts.cancelled > 0)
        return kExitCancelled;
    return counts.loaded == counts.modules ? kExitSuccess : kExitFailure;
}

// The summary of the batch: a table for a person, the counts for a script.
void ReportBatch(int batch, const StationOptions& options, StationView view,
                 StationStreams& streams, const std::vector<TargetResult>& results, int code) {
    if (view == StationView::Json) {
        streams.out.Write(BatchEvent(batch, CountBatch(results), code) + "\n");
    } else {
        streams.out.Write("\n");
        streams.out.Write(SummaryTable(batch, options.targets, results));
    }
}

// A refused file touches no module: each is logged as not started.
std::vector<TargetResult> NotStarted(const TargetResult& refusal, const StationOptions& options,
                                     StationStreams& streams) {
    TargetResult notStarted;
    notStarted.message = refusal.message;
    std::vector<TargetResult> results(options.targets.size(), notStarted);
    if (streams.log == nullptr)
        return results;
    for (std::size_t row = 0; row < results.size(); ++row) {
        std::string reason;
        if (!streams.log->Append(
                {options.targets[row].name, options.run.path, {}, OutcomeText(results[row])},
                reason))
            streams.err.Write("quelvar-cli: the log file \"" + streams.logPath +
                              "\" could not be written: " + reason + "\n");
    }
    return results;
}

// "Batch 2: loading "app.S19" into 8 modules".
std::string BatchStartLine(int batch, const StationOptions& options) {
    std::string line = "Batch ";
    line += std::to_string(batch);
    line += ": loading \"";
    line += options.run.path;
    line += "\" into ";
    line += std::to_string(options.targets.size());
    line += options.targets.size() == 1 ? " module\n" : " modules\n";
    return line;
}

} // namespace

int RunStationBatch(int batch, const StationOptions& options, StationView view,
                    StationStreams& streams) {
    BatchFirmware firmware;
    if (const std::optional<TargetResult> refusal =
            ReadBatchFirmware(options, streams.log != nullptr, firmware)) {
        ReportRefusal(*refusal, options, view, streams);
        const std::vector<TargetResult> results = NotStarted(*refusal, options, streams);
        ReportBatch(batch, options, view, streams, results, kExitFailure);
        return kExitFailure;
    }

    if (view != StationView::Json)
        streams.out.Write(BatchStartLine(batch, options));
    BatchRun run(options, view, streams, firmware);
    std::vector<TargetResult> results;
    {
        const InterruptHandler interrupts(run.cancel);
        std::unique_ptr<StationBoard> board;
        if (view == StationView::Board)
            board =
                std::make_unique<StationBoard>(streams.out.File(), TargetNames(options.targets));
        run.board = board.get();
        results = LoadModules(run);
    }
    const BatchCounts counts = CountBatch(results);
    int code = BatchExitCode(counts);
    if (code == kExitSuccess && run.logFailed)
        code = kExitFailure;
    ReportBatch(batch, options, view, streams, results, code);
    return code;
}

} // namespace quelvar::cli

// Many uploads in one process through the console's upload command (the human-readable
// and the JSON host in turn), against the substitute module on loopback UDP and on a
// pseudo-terminal: every run must end as planned, and the process must hold no more
// descriptors, threads or memory at the last run than at the tenth.

#include "JsonLine.h"
#include "MemoryStream.h"
#include "SoakBench.h"
#include "SoakLoop.h"
#include "SoakPlan.h"
#include "cli/UploadCommand.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::ShownMessage;
using test::SoakOutcome;
using test::SoakRun;
using test::SoakVerdict;

// Each run has time-outs of its own: a short first wait where the module is silent, so
// that waiting it out costs little, and a long one where it answers, so that a busy
// machine makes no run fail.
constexpr unsigned kSilentFirstWaitMs = 100;
constexpr unsigned kFirstWaitMs = 2000;
// Waiting out a silent module is cheap here: once every 50 runs.
constexpr int kSilentRunEvery = 50;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The console's steps, log and message, as far as the soak looks at them.
struct ConsoleEnd {
    std::optional<ShownMessage> message;
    std::vector<std::string> failedSteps; // by label
    std::string lastWord;                 // "Firmware loading succeed" or "... fails"
};

// The message, failed steps and last log word of the human-readable lines.
ConsoleEnd ReadConsoleLines(const std::string& out) {
    ConsoleEnd end;
    for (const std::string& line : Lines(out)) {
        for (const auto& [prefix, kind] : {std::pair{"Error: ", MessageKind::Error},
                                           std::pair{"Information: ", MessageKind::Information}}) {
            const std::string_view start = prefix;
            const std::size_t colon = line.find(": ", start.size());
            if (line.starts_with(start) && colon != std::string::npos)
                end.message = ShownMessage{kind, line.substr(start.size(), colon - start.size()),
                                           line.substr(colon + 2)};
        }
        if (line.starts_with("Step ") && line.ends_with(": failed"))
            end.failedSteps.push_back(line.substr(5, line.size() - 5 - 8));
        for (const char* word : {"Firmware loading succeed", "Firmware loading fails"})
            if (line.ends_with(std::string(" : ") + word))
                end.lastWord = word;
    }
    return end;
}

std::string Member(const nlohmann::json& object, const std::string& name) {
    const auto it = object.find(name);
    if (it == object.end())
        return "(none)";
    if (it->is_string())
        return it->get<std::string>();
    return std::to_string(it->get<long long>());
}

// As ReadConsoleLines, from the JSON lines; `error` tells what is not as the schema has it.
ConsoleEnd ReadJsonLines(const std::string& out, std::string& error) {
    ConsoleEnd end;
    for (const std::string& line : Lines(out)) {
        std::string parseError;
        const std::optional<nlohmann::json> object = test::ParseJsonObjectLine(line, parseError);
        if (!object) {
            error = "not a JSON object (";
            error.append(parseError);
            error.append("): ");
            error.append(line);
            return end;
        }
        const std::string event = Member(*object, "event");
        if (event == "message") {
            end.message = ShownMessage{
                Member(*object, "kind") == "error" ? MessageKind::Error : MessageKind::Information,
                Member(*object, "caption"), Member(*object, "text")};
        } else if (event == "step" && Member(*object, "state") == "failed") {
            end.failedSteps.push_back(Member(*object, "step"));
        } else if (event == "result") {
            // The result names the failed step once more; it must be the one its icon showed.
            const std::string step = Member(*object, "step");
            if (step != "(none)" && (end.failedSteps.empty() || end.failedSteps.back() != step))
                error = "the result names the step " + step;
            if (Member(*object, "code") != (end.failedSteps.empty() ? "0" : "1"))
                error = "the result's code is " + Member(*object, "code");
        } else if (event == "log") {
            end.lastWord = Member(*object, "text");
        }
    }
    return end;
}

// Empty when the run's end is as `run` plans it, or disturbed as `verdict` then tells.
std::string CheckEnd(const test::SoakBench& bench, const SoakRun& run, const std::string& path,
                     const ConsoleEnd& end, const std::string& hint, int exitCode,
                     std::size_t flashesBefore, SoakVerdict& verdict) {
    if (!end.message)
        return "no message";
    verdict = JudgeEnd(run, path, *end.message, hint);
    switch (verdict) {
    case SoakVerdict::Wrong:
        return "the message is " + MessageText(*end.message);
    case SoakVerdict::FlashReportMissed:
        return bench.SentFlashReportSince(run.link, flashesBefore)
                   ? std::string()
                   : "no flash report came, and the module sent none";
    case SoakVerdict::PortTakenByAnotherProgram:
        return {};
    case SoakVerdict::AsPlanned:
        break;
    }
    if (exitCode != (run.Succeeds() ? 0 : 1))
        return "exit code " + std::to_string(exitCode);
    const std::vector<std::string> failed =
        run.failedStep ? std::vector<std::string>{StepLabel(*run.failedStep)}
                       : std::vector<std::string>{};
    if (end.failedSteps != failed)
        return "the failed steps are not the plan's";
    const char* lastWord = run.Succeeds() ? "Firmware loading succeed" : "Firmware loading fails";
    if (end.lastWord != lastWord)
        return "the log ends with \"" + end.lastWord + "\"";
    return run.Succeeds() ? bench.CheckFlashed(run.link, flashesBefore) : std::string();
}

// One upload through the upload command, checked against its plan.
SoakOutcome UploadOnce(test::SoakBench& bench, const SoakRun& run, bool json) {
    std::string error;
    const test::SoakPortHold hold = bench.Prepare(run, error);
    if (!error.empty()) {
        SoakOutcome unprepared;
        unprepared.problem = error;
        return unprepared;
    }
    cli::UploadOptions options;
    options.path = bench.Path(run.file);
    options.link = run.link;
    options.json = json;
    const unsigned firstWaitMs = run.waitsOutSilence ? kSilentFirstWaitMs : kFirstWaitMs;
    if (run.link == UploadLink::Network) {
        options.address = "127.0.0.1";
        options.network = bench.Network(firstWaitMs);
    } else {
        options.device = bench.SerialDevice();
        options.serial = bench.Serial(firstWaitMs);
    }
    const std::size_t flashes = bench.FlashReports(run.link);

    test::MemoryStream out;
    test::MemoryStream err;
    const int code = cli::RunUploadCommand(options, out.File(), err.File());

    SoakOutcome outcome;
    std::string schemaError;
    const ConsoleEnd end =
        json ? ReadJsonLines(out.Text(), schemaError) : ReadConsoleLines(out.Text());
    outcome.problem = !schemaError.empty() ? schemaError
                                           : CheckEnd(bench, run, options.path, end, err.Text(),
                                                      code, flashes, outcome.verdict);
    outcome.hint = err.Text();
    if (!outcome.problem.empty()) {
        outcome.problem.append("\n");
        outcome.problem.append(out.Text());
        outcome.problem.append(err.Text());
    }
    return outcome;
}

TEST(CliSoakTest, ManyRunsInOneProcessEachEndAsPlannedAndLeaveNothingBehind) {
    test::SoakBench bench;
    ASSERT_EQ(bench.StartError(), "");
    test::RunSoak("console", kSilentRunEvery, [&](const SoakRun& run, int index) {
        // The human-readable host for one cycle of the runs, the JSON host for the next.
        const bool json = (index / test::SoakCycleLength()) % 2 == 1;
        return UploadOnce(bench, run, json);
    });
}

} // namespace
} // namespace quelvar

/*
 * Formats a batch's results as a text table for people and as a JSON object for scripts.
 * CountBatch puts each result into one of three classes, and both forms print such counts.
 * SummaryTable pairs targets and results by index, so the two vectors must be in the same order.
 */
#include "cli/StationSummary.h"

#include "cli/OneLine.h"

#include <algorithm>
#include <string_view>

namespace quelvar::cli {

namespace {

// "COM1       0:42  OK": the name padded to `nameWidth`, the time to the width of "m:ss".
std::string TableRow(const std::string& name, std::size_t nameWidth, const std::string& time,
                     const std::string& outcome) {
    std::string row = name;
    // `nameWidth` must not be less than the name's size, or the unsigned subtraction wraps to a
    // huge count.
    row.append(nameWidth + 2 - name.size(), ' ');
    row += time;
    // "-" gets 5 spaces and "0:42" gets 2, so both outcomes start in the same column; a longer
    // time still gets 2 and moves its outcome right.
    row.append(time.size() < 4 ? 6 - time.size() : 2, ' ');
    row += outcome;
    return row;
}

} // namespace

BatchCounts CountBatch(const std::vector<TargetResult>& results) {
    BatchCounts counts;
    counts.modules = results.size();
    for (const TargetResult& result : results) {
        // A result without an outcome, a run that never started, falls through to failed.
        if (Loaded(result))
            ++counts.loaded;
        else if (result.outcome && result.outcome->cancelledStep)
            ++counts.cancelled;
        else
            ++counts.failed;
    }
    return counts;
}

std::string SummaryTable(int batch, const std::vector<StationTarget>& targets,
                         const std::vector<TargetResult>& results) {
    const BatchCounts counts = CountBatch(results);
    std::string table = "Batch ";
    table += std::to_string(batch);
    table += ": ";
    table += std::to_string(counts.loaded);
    table += " of ";
    table += std::to_string(counts.modules);
    table += counts.modules == 1 ? " module loaded" : " modules loaded";
    for (const auto& [count, what] :
         {std::pair{counts.failed, " failed"}, std::pair{counts.cancelled, " cancelled"}}) {
        if (count == 0)
            continue;
        table += ", ";
        table += std::to_string(count);
        table += what;
    }
    table += "\n";

    // Measured on the OneLine text that the rows print, which keeps the subtraction in TableRow
    // from wrapping.
    std::size_t nameWidth = std::string_view("MODULE").size();
    for (const StationTarget& target : targets)
        nameWidth = std::max(nameWidth, OneLine(target.name).size());
    table += TableRow("MODULE", nameWidth, "TIME", "OUTCOME") + "\n";
    for (std::size_t i = 0; i < targets.size() && i < results.size(); ++i) {
        const TargetResult& result = results[i];
        table += TableRow(OneLine(targets[i].name), nameWidth,
                          result.outcome ? RunTime(result) : "-", OutcomeText(result));
        table += "\n";
        // The hint under the outcome: both can be long.
        if (!result.hint.empty()) {
            std::string hint = "hint: ";
            hint += OneLine(result.hint);
            // Empty name and time leave only padding: at a name width of 6 that is 8 + 6 = 14
            // spaces, which puts the hint under the outcomes.
            table += TableRow({}, nameWidth, {}, hint) + "\n";
        }
    }
    return table;
}

std::string BatchEvent(int batch, const BatchCounts& counts, int code) {
    std::string object = R"({"event":"batch")";
    // Fixed names and plain numbers need no JSON escaping. `batch` and `code` must not be
    // negative, as the cast would make them huge.
    for (const auto& [name, value] :
         {std::pair<const char*, std::size_t>{"batch", static_cast<std::size_t>(batch)},
          {"modules", counts.modules},
          {"loaded", counts.loaded},
          {"failed", counts.failed},
          {"cancelled", counts.cancelled},
          {"code", static_cast<std::size_t>(code)}}) {
        object += ",\"";
        object += name;
        object += "\":";
        object += std::to_string(value);
    }
    object += '}';
    return object;
}

} // namespace quelvar::cli

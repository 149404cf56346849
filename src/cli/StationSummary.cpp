#include "cli/StationSummary.h"

#include "cli/OneLine.h"

#include <algorithm>
#include <array>

namespace quelvar::cli {

namespace {

using Columns = std::array<std::string, 4>;

// The row's columns, padded to `widths` but the last, without trailing spaces.
std::string TableRow(const Columns& columns, const std::array<std::size_t, 4>& widths) {
    std::string row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        row += columns[i];
        if (i + 1 < columns.size())
            row.append(widths[i] + 2 - columns[i].size(), ' ');
    }
    row.erase(row.find_last_not_of(' ') + 1);
    return row + "\n";
}

} // namespace

BatchCounts CountBatch(const std::vector<TargetResult>& results) {
    BatchCounts counts;
    counts.modules = results.size();
    for (const TargetResult& result : results) {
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
    std::string table = "Batch " + std::to_string(batch) + ": " + std::to_string(counts.loaded) +
                        " of " + std::to_string(counts.modules) + " module" +
                        (counts.modules == 1 ? "" : "s") + " loaded";
    if (counts.failed > 0)
        table += ", " + std::to_string(counts.failed) + " failed";
    if (counts.cancelled > 0)
        table += ", " + std::to_string(counts.cancelled) + " cancelled";
    table += "\n";

    std::vector<Columns> rows = {{"MODULE", "OUTCOME", "TIME", "HINT"}};
    for (std::size_t i = 0; i < targets.size() && i < results.size(); ++i)
        rows.push_back({OneLine(targets[i].name), OutcomeText(results[i]),
                        results[i].outcome ? RunTime(results[i]) : "-", OneLine(results[i].hint)});
    std::array<std::size_t, 4> widths{};
    for (const Columns& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const Columns& row : rows)
        table += TableRow(row, widths);
    return table;
}

std::string BatchEvent(int batch, const BatchCounts& counts, int code) {
    return R"({"event":"batch","batch":)" + std::to_string(batch) + R"(,"modules":)" +
           std::to_string(counts.modules) + R"(,"loaded":)" + std::to_string(counts.loaded) +
           R"(,"failed":)" + std::to_string(counts.failed) + R"(,"cancelled":)" +
           std::to_string(counts.cancelled) + R"(,"code":)" + std::to_string(code) + "}";
}

} // namespace quelvar::cli

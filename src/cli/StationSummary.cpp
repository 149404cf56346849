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
    std::string object = R"({"event":"batch")";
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

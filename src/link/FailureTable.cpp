/*
 * Picks the table row for a failed step and fills in its texts. FindFailureRow chooses by the
 * module's reply and the record's type; ComposeFailure then expands the row's patterns through
 * FillFailureText, which asks Fact about each name in braces.
 */
#include "link/FailureTable.h"

#include <optional>
#include <utility>

namespace quelvar {

namespace {

bool Selects(const FailureRow& row, ModuleReply reply, char recordType) {
    return (row.reply == reply || row.reply == kAnyOtherReply) &&
           (row.recordType == kAnyType || row.recordType == recordType);
}

// The fact that {name} stands for; none for a name that is not a fact.
std::optional<std::string> Fact(std::string_view name, const FailureFacts& facts,
                                std::string_view detail) {
    if (name == "address")
        return std::string(facts.address);
    if (name == "path")
        return std::string(facts.path);
    if (name == "header")
        return std::string(facts.header);
    if (name == "number")
        return std::to_string(facts.recordNumber);
    if (name == "record")
        return std::string(facts.record);
    if (name == "port")
        return facts.port;
    if (name == "detail")
        return std::string(detail);
    return std::nullopt;
}

} // namespace

char RecordType(std::string_view record) {
    // A text too short to hold a type gives kAnyType, which then matches only rows that name no
    // type.
    return record.size() > 1 ? record[1] : kAnyType;
}

const FailureRow& FindFailureRow(FailureTable table, ModuleReply reply, char recordType) {
    for (const FailureRow& row : table) {
        if (Selects(row, reply, recordType))
            return row;
    }
    // The table must hold at least one row, as back() of an empty span is undefined.
    return table.back();
}

std::string FillFailureText(std::string_view pattern, const FailureFacts& facts,
                            std::string_view detail) {
    std::string text;
    std::size_t from = 0;
    for (std::size_t open = pattern.find('{'); open != std::string_view::npos;
         open = pattern.find('{', from)) {
        const std::size_t close = pattern.find('}', open);
        if (close == std::string_view::npos)
            break;
        const std::optional<std::string> fact =
            Fact(pattern.substr(open + 1, close - open - 1), facts, detail);
        text.append(pattern.substr(from, open - from));
        if (fact) {
            text.append(*fact);
            from = close + 1;
        } else {
            // A brace that opens no fact's name is text.
            text.push_back('{');
            // Resuming just past the brace lets a fact further in still be found: in "{x{port}"
            // the name "x{port" is unknown, yet {port} is filled in on the next turn.
            from = open + 1;
        }
    }
    text.append(pattern.substr(from));
    return text;
}

StepFailure ComposeFailure(const FailureRow& row, const FailureFacts& facts) {
    // The box text is filled first because the reason line may quote it as {detail}; within the
    // box text itself {detail} becomes empty.
    std::string box = FillFailureText(row.boxText, facts);
    std::string reason = FillFailureText(row.reasonLine, facts, box);
    return {row.status, std::move(reason), std::move(box), row.caption, row.boxFirst};
}

} // namespace quelvar

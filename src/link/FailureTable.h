#pragma once

#include "link/ModuleReply.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quelvar {

// How a step that failed is reported: the status line, the log line, the message box.
struct StepFailure {
    std::string status;
    std::string reasonLine;
    std::string boxText;
    std::string caption;
    // The message box before "Firmware loading fails" is logged, instead of after it.
    bool boxFirst = false;
};

// The record type of a row that any record selects; after rows of the same reply that
// name types, it stands for every other type, since rows are tried in order.
inline constexpr char kAnyType = '\0';

// The reply of a table's last row, the catch-all: every reply no row above it names.
inline constexpr ModuleReply kAnyOtherReply = static_cast<ModuleReply>(-1);

// A row whose message box comes before "Firmware loading fails" is logged.
inline constexpr bool kBoxFirst = true;

// One row of a failure table: the reply (and, for a refused record, the record's type)
// that selects it, and the texts of its report. The texts may name facts of the run in
// braces, filled in when the row is chosen: {address}, {path}, {header}, {number} and
// {record} (the refused record), {port} (the text of a port that cannot be opened), and
// {detail}, the row's box text once filled in.
struct FailureRow {
    ModuleReply reply;
    char recordType;
    const char* status;
    const char* reasonLine;
    const char* boxText;
    const char* caption;
    bool boxFirst = false;
};

// The rows of one step's failures, the catch-all last.
using FailureTable = std::span<const FailureRow>;

// One table of the rows of `parts`, in order: rows that several tables hold are written once.
template <std::size_t... Counts>
constexpr std::array<FailureRow, (Counts + ...)> JoinRows(const FailureRow (&... parts)[Counts]) {
    std::array<FailureRow, (Counts + ...)> rows{};
    std::size_t next = 0;
    for (const FailureTable part : {FailureTable(parts)...}) {
        for (const FailureRow& row : part)
            rows[next++] = row;
    }
    return rows;
}

// What a run knows of a failure; each link and step fills in the facts it has.
struct FailureFacts {
    std::string_view address = {};
    std::string_view path = {};
    std::string_view header = {};
    std::size_t recordNumber = 0; // the header being #0
    std::string_view record = {};
    std::string port = {};
};

// The type character of a record text: '3' for "S3...".
char RecordType(std::string_view record);

// The first row that `reply` and `recordType` select; the table's last row when none does.
const FailureRow& FindFailureRow(FailureTable table, ModuleReply reply, char recordType = kAnyType);

// `pattern` with each fact it names in braces filled in from `facts`, and {detail} from
// `detail`. The facts are inserted as they are: braces in them are never read.
std::string FillFailureText(std::string_view pattern, const FailureFacts& facts,
                            std::string_view detail = {});

// The report of `row`, with the facts of the run filled in.
StepFailure ComposeFailure(const FailureRow& row, const FailureFacts& facts);

} // namespace quelvar

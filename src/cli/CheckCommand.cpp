#include "cli/CheckCommand.h"

#include "cli/ExitCode.h"
#include "firmware/LocalCheck.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordListSummary.h"
#include "upload/FileCheckFailures.h"

#include <cinttypes>
#include <string_view>

namespace quelvar::cli {

namespace {

// One entry a line; buffered by hand because a large file has millions of entries.
bool PrintRecordList(const UploadRecords& records, std::FILE* out) {
    std::string buffer;
    constexpr std::size_t kFlushAt = 1 << 16;
    buffer.reserve(kFlushAt + 1024);
    for (const std::string_view record : records) {
        buffer.append(record);
        buffer.push_back('\n');
        if (buffer.size() >= kFlushAt) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
                return false;
            buffer.clear();
        }
    }
    return std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size() &&
           std::fflush(out) == 0;
}

bool PrintSummary(const std::string& path, const UploadRecords& records, std::FILE* out) {
    const RecordListSummary summary = SummarizeRecordList(records);
    std::fprintf(out, "%s: valid firmware file\n", path.c_str());
    std::fprintf(out, "  record list entries: %zu\n", summary.entries);
    std::fprintf(out, "  data records:        %zu\n", summary.dataRecords);
    std::fprintf(out, "  count records:       %zu\n", summary.countRecords);
    std::fprintf(out, "  data bytes:          %" PRIu64 "\n", summary.dataBytes);
    if (summary.ranges.empty())
        std::fprintf(out, "  address ranges:      none\n");
    for (std::size_t i = 0; i < summary.ranges.size(); ++i) {
        const AddressRange& range = summary.ranges[i];
        std::fprintf(out, "  %s 0x%08" PRIX64 "-0x%08" PRIX64 " (%" PRIu64 " bytes)\n",
                     i == 0 ? "address ranges:     " : "                    ", range.first,
                     range.End() - 1, range.size);
    }
    return std::fflush(out) == 0;
}

// The line under the fixed text of a failed check: what is wrong, so that it can be mended.
void PrintFaultDetail(LocalCheckOutcome outcome, const LocalCheckFault& fault, std::FILE* err) {
    std::fprintf(err, "quelvar-cli: %s\n", DescribeLocalCheckFault(outcome, fault).c_str());
}

} // namespace

int RunCheckCommand(const CheckOptions& options, std::FILE* out, std::FILE* err) {
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    const LocalCheckOutcome outcome = RunLocalCheck(options.path, text, records, &fault);
    switch (outcome) {
    case LocalCheckOutcome::CannotOpen:
        std::fprintf(err, "%s\n", CannotOpenFileText(options.path).c_str());
        PrintFaultDetail(outcome, fault, err);
        return kExitFailure;
    case LocalCheckOutcome::BadFormat:
        std::fprintf(err, "%s\n", BadFormatFileText(records.GetSize(), options.path).c_str());
        PrintFaultDetail(outcome, fault, err);
        return kExitFailure;
    case LocalCheckOutcome::Valid:
        break;
    }
    const bool printed =
        options.list ? PrintRecordList(records, out) : PrintSummary(options.path, records, out);
    if (!printed) {
        std::fprintf(err, "quelvar-cli: cannot write the output\n");
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace quelvar::cli

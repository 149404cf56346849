/*
 * Checks one firmware file and reports the result. RunCheckCommand has RunLocalCheck fill the
 * text, the record list, the fault and the source's format and map; a failed check goes to
 * PrintCheckFailure, a valid one to one of three printers. The summary and the memory map take
 * their record counts from SummarizeRecordList, and the memory map also draws on the runs of the
 * converted image, which MapRows turns into rows. A printer returns false when it finds that the
 * output could not be written, and that becomes the failure exit code.
 */
#include "cli/CheckCommand.h"

#include "cli/ExitCode.h"
#include "firmware/LocalCheck.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordListSummary.h"
#include "upload/FileCheckFailures.h"

#include <cinttypes>
#include <string_view>
#include <vector>

namespace quelvar::cli {

namespace {

// One entry a line; buffered by hand because a large file has millions of entries.
bool PrintRecordList(const UploadRecords& records, std::FILE* out) {
    std::string buffer;
    constexpr std::size_t kFlushAt = 1 << 16;
    // The 1024 spare bytes leave room for the entry that crosses the threshold, so the buffer need
    // not grow for it; a longer entry still fits, at the price of a reallocation.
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
    // Writes what is left below the threshold. An empty buffer passes, as 0 bytes asked and 0
    // written are equal. The flush brings out errors that stdio's own buffering would otherwise
    // hide until the stream is closed.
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
        // End() is one past the last byte, so 1 is taken off to show the last address: 16 bytes
        // from 0x08000000 print as 0x08000000-0x0800000F.
        std::fprintf(out, "  %s 0x%08" PRIX64 "-0x%08" PRIX64 " (%" PRIu64 " bytes)\n",
                     i == 0 ? "address ranges:     " : "                    ", range.first,
                     range.End() - 1, range.size);
    }
    return std::fflush(out) == 0;
}

// Where a run of a converted file came from: "lines 2-18", "segment 1", "bytes 0-527 of the
// file".
std::string RunSource(PlaceKind places, const ImageRun& run) {
    const std::string first = std::to_string(run.firstPlace);
    const std::string range =
        run.lastPlace == run.firstPlace ? first : first + "-" + std::to_string(run.lastPlace);
    // Only lines have a plural word; the other kinds keep the singular before a range, as in
    // "segment 1-2".
    switch (places) {
    case PlaceKind::Line:
        return (run.lastPlace == run.firstPlace ? "line " : "lines ") + range;
    case PlaceKind::Section:
        return "section " + range;
    case PlaceKind::Segment:
        return "segment " + range;
    case PlaceKind::FileBytes:
        return "bytes " + range + " of the file";
    }
    return {};
}

// A row of the memory map: consecutive addresses, and where they came from.
struct MapRow {
    std::uint32_t address = 0;
    // One past the last address. It takes 64 bits because a row that reaches the top of the 32-bit
    // space ends at 0x100000000.
    std::uint64_t end = 0;
    std::string source;
};

// One row per run; an ELF file's sections that follow one another in memory share a row
// that names them all (".isr_vector, .text, .rodata").
std::vector<MapRow> MapRows(const FirmwareImage& map) {
    std::vector<MapRow> rows;
    for (const ImageRun& run : map.runs) {
        // Runs of the other formats keep a row each, even when their addresses touch.
        if (map.places != PlaceKind::Section) {
            rows.push_back({run.address, run.End(), RunSource(map.places, run)});
            continue;
        }
        // A section without an entry in placeNames, or with an empty name there, is shown by its
        // number, as "section 3".
        const auto named = map.placeNames.find(run.firstPlace);
        const std::string name = named == map.placeNames.end() || named->second.empty()
                                     ? RunSource(map.places, run)
                                     : named->second;
        // Only the latest row is compared, so sections share a row when they are neighbours in
        // map.runs as well as in memory. With a row ending at 0x08000200, a section that starts
        // there extends it; one that starts at 0x08000204 opens a new row.
        if (!rows.empty() && rows.back().end == run.address) {
            rows.back().end = run.End();
            rows.back().source += ", " + name;
        } else {
            rows.push_back({run.address, run.End(), name});
        }
    }
    return rows;
}

// The memory map of a converted file: where its data go and where they came from, the
// entry address, and the records that an upload sends.
bool PrintMemoryMap(const std::string& path, const FirmwareSource& source,
                    const UploadRecords& records, std::FILE* out) {
    const RecordListSummary summary = SummarizeRecordList(records);
    const FirmwareImage& map = source.map;
    std::fprintf(out, "%s: valid firmware file (%s, converted to S-records)\n", path.c_str(),
                 FirmwareFormatName(source.format));
    std::fprintf(out, "  memory map:\n");
    for (const MapRow& row : MapRows(map))
        std::fprintf(out, "    0x%08" PRIX32 "-0x%08" PRIX64 " %10" PRIu64 " bytes  from %s\n",
                     row.address, row.end - 1, row.end - row.address, row.source.c_str());
    std::fprintf(out, "  data bytes:          %" PRIu64 "\n", map.DataBytes());
    // The bytes left out are told only when the data were taken by sections. An ELF file with any
    // other kind of place gets the note about segments, and the remaining formats get neither
    // line.
    if (map.places == PlaceKind::Section)
        std::fprintf(out,
                     "  left out:            %" PRIu64 " bytes of headers and padding in the "
                     "segments\n",
                     map.leftOutBytes);
    else if (map.format == FirmwareFormat::Elf)
        std::fprintf(out, "  read by segments:    no section headers; whole segments are sent\n");
    if (map.entryGiven)
        std::fprintf(out, "  entry address:       0x%08" PRIX32 "\n", map.entry);
    else
        std::fprintf(out, "  entry address:       none in the file; the end record names "
                          "0x00000000\n");
    std::fprintf(out, "  records to send:     %zu (1 header, %zu data, %zu count, 1 end)\n",
                 summary.entries, summary.dataRecords, summary.countRecords);
    return std::fflush(out) == 0;
}

} // namespace

void PrintCheckFailure(const std::string& path, LocalCheckOutcome outcome, std::size_t recordNumber,
                       const LocalCheckFault& fault, std::FILE* err) {
    // Every outcome other than CannotOpen gets the bad format text, which alone uses the record
    // number.
    if (outcome == LocalCheckOutcome::CannotOpen)
        std::fprintf(err, "%s\n", CannotOpenFileText(path).c_str());
    else
        std::fprintf(err, "%s\n", BadFormatFileText(recordNumber, path).c_str());
    // The line under the fixed text: what is wrong, so that it can be mended.
    std::fprintf(err, "quelvar-cli: %s\n", DescribeLocalCheckFault(outcome, fault).c_str());
}

int RunCheckCommand(const CheckOptions& options, std::FILE* out, std::FILE* err) {
    // Declared before `records`, whose entries are views into it: the text has to stay alive and
    // unchanged until the printing is done.
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    FirmwareSource source;
    const LocalCheckOutcome outcome =
        RunLocalCheck(options.path, text, records, &fault, options.reading, &source);
    if (outcome != LocalCheckOutcome::Valid) {
        // The number of entries in the list when the check stopped serves as the record number of
        // the message.
        PrintCheckFailure(options.path, outcome, records.GetSize(), fault, err);
        return kExitFailure;
    }
    bool printed = false;
    // The list option comes first, so it prints the records of a converted file too. Without it, a
    // file that is already S-records has no conversion to explain and gets the plain summary.
    if (options.list)
        printed = PrintRecordList(records, out);
    else if (source.format == FirmwareFormat::SRecord)
        printed = PrintSummary(options.path, records, out);
    else
        printed = PrintMemoryMap(options.path, source, records, out);
    if (!printed) {
        std::fprintf(err, "quelvar-cli: cannot write the output\n");
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace quelvar::cli

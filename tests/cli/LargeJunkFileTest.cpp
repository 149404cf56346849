// quelvar-cli check on a file of a gigabyte that is no firmware file: refused with the
// report that names the first fault, at the cost of the file's first pieces only.

#include "ChildProcess.h"
#include "MemoryFile.h"
#include "ProcessUsage.h"
#include "SRecordText.h"
#include "Sanitizers.h"
#include "firmware/BinaryImage.h"
#include "firmware/RecordList.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quelvar {
namespace {

constexpr std::size_t kGigabyte = std::size_t{1} << 30;
constexpr std::size_t kMiB = std::size_t{1} << 20;
// Far below the file, far above what reading its first pieces needs. An address-sanitized
// program keeps what it frees aside for a while (up to 256 MiB) and has shadow memory:
// still far below the file, which reading whole would take on top. Under the thread
// sanitizer the program's resident memory says nothing about the file (its shadow of a
// run's memory alone takes hundreds of MiB), so it is not judged there.
constexpr long kMostPeakKib = (test::kAddressSanitized ? 384L : 64L) * 1024;

std::string Lines(const std::string& line, std::size_t size) {
    std::string text;
    while (text.size() < size)
        text += line;
    return text.substr(0, size);
}

std::string RandomPrintable(std::size_t size) {
    std::mt19937 random(1216);
    std::string text(size, ' ');
    for (char& c : text)
        c = static_cast<char>(' ' + random() % 95);
    return text;
}

// The report the check gives for a text: what quelvar-cli must print for the file that
// starts with it, whatever follows in that file.
std::string ExpectedReport(const std::string& text, const std::string& path) {
    UploadRecords records;
    FileFault fault;
    EXPECT_FALSE(BuildRecordList(text, records, &fault));
    std::string report = "Record #" + std::to_string(records.GetSize()) +
                         " has bad format. The file \"" + path +
                         "\" is not a valid S19 Firmware File\nquelvar-cli: ";
    if (fault.line != 0)
        report.append("line ").append(std::to_string(fault.line)).append(": ");
    return report.append(fault.what).append("\n");
}

struct JunkCase {
    const char* name;
    std::string start; // the file's first bytes; they settle the report
    std::string rest;  // repeated to fill a gigabyte; empty: NUL bytes
    // The line that says what is wrong, for a file that is not read as an S-record file;
    // empty: the S-record check's own.
    std::string detail = {};
};

void PrintTo(const JunkCase& c, std::ostream* out) {
    *out << c.name;
}

class LargeJunkFileTest : public testing::TestWithParam<JunkCase> {};

TEST_P(LargeJunkFileTest, IsRefusedWithBoundedMemory) {
    const JunkCase& c = GetParam();
    test::MemoryFile file;
    file.Append(c.start);
    if (c.rest.empty())
        file.ExtendWithNuls(kGigabyte);
    else
        file.RepeatUntil(c.rest, kGigabyte);

    // The program starts in this process's memory: its peak counts from ours.
    test::ResetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult result = test::RunProcess({QUELVAR_CLI_PATH, "check", file.Path()});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string expected =
        c.detail.empty()
            ? ExpectedReport(c.rest.empty() ? c.start : c.start + c.rest, file.Path())
            : "Record #0 has bad format. The file \"" + file.Path() +
                  "\" is not a valid S19 Firmware File\nquelvar-cli: " + c.detail + "\n";

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected);
    if (!test::kThreadSanitized) {
        EXPECT_LT(result.peakResidentKib, kMostPeakKib);
    }
    RecordProperty("peak_resident_kib", std::to_string(result.peakResidentKib));
    RecordProperty(
        "elapsed_ms",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

const std::string kLine = "junk without the letter that begins records\r\n";
// Three megabytes of records, the last one cut short by the junk.
const std::string kRecordsThenCut = [] {
    const std::string records = test::MakeFirmwareText(60000);
    const std::size_t lastData = records.rfind("S3");
    return records.substr(0, lastData + 12);
}();

const std::string kBinaryDetail = [] {
    const ConversionFault fault = BinaryWithoutBase();
    return fault.place + ": " + fault.what;
}();
const std::string kHexStart = ":0400000008000000F4\r\n:0100000012ED\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, LargeJunkFileTest,
    testing::Values(JunkCase{"TextWithoutS", "", Lines(kLine, kMiB)},
                    JunkCase{"RandomPrintable", "", RandomPrintable(kMiB)},
                    JunkCase{"RecordsThenOneCutByJunk", kRecordsThenCut, Lines(kLine, kMiB)},
                    // Not text: a raw binary image, refused without reading on.
                    JunkCase{"NulBytes", "", "", kBinaryDetail},
                    // Intel HEX is read piece by piece, never held whole.
                    JunkCase{"IntelHexThenJunk", kHexStart, Lines(kLine, kMiB),
                             "line 3: the line begins with \"j\" instead of \":\""}),
    [](const testing::TestParamInfo<JunkCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelvar

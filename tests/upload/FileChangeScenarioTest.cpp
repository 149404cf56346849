// The firmware file changes between two runs of the same window, or is a gigabyte of junk:
// every run reads the file anew, and a file that is no firmware file ends the run in the
// local check's report, quickly and with bounded memory.

#include "ExpectedFailures.h"
#include "MemoryFile.h"
#include "ObjcopyImage.h"
#include "ProcessUsage.h"
#include "SRecordText.h"
#include "Sanitizers.h"
#include "ScenarioRig.h"
#include "UploadTraces.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using test::ExpectedFailure;
using test::Link;
using test::ScenarioRig;

constexpr unsigned kTimeoutMs = 2000;

// The trace of a run that follows another on the same host: the log gets its empty line.
std::vector<std::string> SecondRun(std::vector<std::string> trace) {
    trace.insert(trace.begin() + 1, "endline");
    return trace;
}

enum class Change {
    ReplacedByRename, // a new file takes the path, as editors and build tools save
    RewrittenInPlace, // the same file, truncated and written again
    Deleted,
    ReplacedByJunk,
    Emptied,
};

struct FileChange {
    const char* name;
    Link link;
    Change change;
};

void PrintTo(const FileChange& c, std::ostream* out) {
    *out << c.name;
}

class FileChangeScenarioTest : public testing::TestWithParam<FileChange> {};

TEST_P(FileChangeScenarioTest, TheSecondRunReadsTheFileAsItIsThen) {
    const FileChange& c = GetParam();
    const test::HeldResources held;
    {
        ScenarioRig rig(c.link, {}, kTimeoutMs);
        ASSERT_EQ(rig.Run().result, 0) << rig.host.PanelText();
        EXPECT_EQ(rig.FlashedImage(), test::ObjcopyImage(test::MakeFirmwareText(3)));

        // Seven data records of other bytes, at other addresses.
        std::string newText = "S0030000FC\r\n";
        for (std::uint32_t i = 0; i < 7; ++i)
            newText.append(test::MakeDataRecord(0x1000 + 8 * i, 8, 0xA0)).append("\r\n");
        newText += "S70500000000FA\r\n";
        const std::string& path = rig.host.path;
        const std::string name = std::filesystem::path(path).filename().string();
        switch (c.change) {
        case Change::ReplacedByRename: {
            const std::string fresh = rig.Dir().WriteFile("fresh.S19", newText);
            ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
            break;
        }
        case Change::RewrittenInPlace:
            rig.Dir().WriteFile(name, newText);
            break;
        case Change::Deleted:
            ASSERT_TRUE(std::filesystem::remove(path));
            break;
        case Change::ReplacedByJunk:
            rig.Dir().WriteFile(name, "This is not a firmware file.\n");
            break;
        case Change::Emptied:
            rig.Dir().WriteFile(name, "");
            break;
        }
        rig.Restart(); // a flashed module restarts; its bootloader hooks again
        const std::size_t requestsBefore = rig.RequestCount();
        rig.host.ClearTrace();

        const test::WatchedRun second = rig.Run();
        std::vector<std::string> expected;
        switch (c.change) {
        case Change::ReplacedByRename:
        case Change::RewrittenInPlace:
            EXPECT_EQ(second.result, 0);
            expected = test::SuccessfulRunTrace(c.link, 9); // 7 data, count and end records
            EXPECT_EQ(rig.FlashedImage(), test::ObjcopyImage(newText));
            break;
        case Change::Deleted:
            EXPECT_EQ(second.result, 1);
            expected = test::FailedRunTrace(c.link, STEP_CHECK,
                                            test::WithPath(test::CannotOpen(), path), 0);
            break;
        case Change::ReplacedByJunk:
        case Change::Emptied:
            EXPECT_EQ(second.result, 1);
            expected =
                test::FailedRunTrace(c.link, STEP_CHECK, test::WithPath(test::BadFile(0), path), 0);
            break;
        }
        EXPECT_EQ(rig.host.Trace(), SecondRun(expected));
        if (second.result != 0) {
            // Nothing of the file reached the module: the link test alone.
            EXPECT_EQ(rig.RequestCount() - requestsBefore, c.link == Link::Network ? 1u : 0u);
        }
        EXPECT_LT(second.elapsed, std::chrono::milliseconds(kTimeoutMs));
        EXPECT_FALSE(rig.HoldsLockFile()) << "the device's lock file is left behind";
    }
    held.ExpectNoMoreThanAtStart();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangeScenarioTest,
    testing::Values(FileChange{"NetReplacedByRename", Link::Network, Change::ReplacedByRename},
                    FileChange{"NetRewrittenInPlace", Link::Network, Change::RewrittenInPlace},
                    FileChange{"NetDeleted", Link::Network, Change::Deleted},
                    FileChange{"NetReplacedByJunk", Link::Network, Change::ReplacedByJunk},
                    FileChange{"NetEmptied", Link::Network, Change::Emptied},
                    FileChange{"SerReplacedByRename", Link::Serial, Change::ReplacedByRename},
                    FileChange{"SerRewrittenInPlace", Link::Serial, Change::RewrittenInPlace},
                    FileChange{"SerDeleted", Link::Serial, Change::Deleted},
                    FileChange{"SerReplacedByJunk", Link::Serial, Change::ReplacedByJunk},
                    FileChange{"SerEmptied", Link::Serial, Change::Emptied}),
    [](const testing::TestParamInfo<FileChange>& info) { return std::string(info.param.name); });

class JunkGigabyteScenarioTest : public testing::TestWithParam<Link> {};

// A gigabyte without a NUL byte and without an "S": the check refuses its first record.
TEST_P(JunkGigabyteScenarioTest, IsRefusedAtOnceWithBoundedMemory) {
    const Link link = GetParam();
    const test::HeldResources held;
    {
        test::MemoryFile junk;
        std::string block;
        while (block.size() < (std::size_t{1} << 20))
            block += "a gigabyte of junk: no records in here\r\n";
        junk.RepeatUntil(block, std::size_t{1} << 30);

        ScenarioRig rig(link, {}, kTimeoutMs);
        rig.host.path = junk.Path();
        ASSERT_TRUE(test::ResetPeakResident()) << "the peak resident memory cannot be reset";
        const std::size_t residentBefore = test::ResidentKib();
        const test::WatchedRun run = rig.Run();
        const std::size_t peakGrowthKib = test::PeakResidentKib() - residentBefore;

        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(rig.host.Trace(),
                  test::FailedRunTrace(link, STEP_CHECK,
                                       test::WithPath(test::BadFile(0), junk.Path()), 0));
        ASSERT_EQ(rig.host.Outcomes().size(), 1u);
        EXPECT_EQ(rig.host.Outcomes()[0].fileFault.line, 1u);
        EXPECT_EQ(rig.host.Outcomes()[0].fileFault.what,
                  "the line begins with \"a\" instead of \"S\"");
        // Reading the whole file takes seconds, and a gigabyte.
        EXPECT_LT(run.elapsed, test::kSanitizedBuild ? 10s : 2s);
        // Under the thread sanitizer resident memory says nothing about the file (its shadow
        // of a run's memory alone takes hundreds of MiB); the address sanitizer keeps up to
        // 256 MiB of freed memory aside.
        if (!test::kThreadSanitized) {
            EXPECT_LT(peakGrowthKib, (test::kAddressSanitized ? 384u : 64u) * 1024)
                << "KiB more at the peak of the run";
        }
        RecordProperty("elapsed_ms", std::to_string(run.elapsed.count()));
        RecordProperty("peak_growth_kib", std::to_string(peakGrowthKib));
    }
    held.ExpectNoMoreThanAtStart();
}

INSTANTIATE_TEST_SUITE_P(Links, JunkGigabyteScenarioTest,
                         testing::Values(Link::Network, Link::Serial),
                         [](const testing::TestParamInfo<Link>& info) {
                             return std::string(info.param == Link::Network ? "Network" : "Serial");
                         });

} // namespace
} // namespace quelvar

// quelvar-cli run as a separate process, as scripts on a production line run it.

#include "ChildProcess.h"
#include "ElfFile.h"
#include "SRecordText.h"
#include "TempDir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quelvar {
namespace {

using test::ProcessResult;
using test::RunProcess;

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), QUELVAR_CLI_PATH);
    return RunProcess(args);
}

const std::string kValidText = "S00600004844521B\r\n" + test::MakeDataRecord(0x08000000, 16) +
                               "\r\n" + test::MakeDataRecord(0x08000010, 4) + "\r\n" +
                               test::MakeDataRecord(0x08001000, 8) + "\r\nS70508000000F2\r\n";

TEST(CliCheckTest, ValidFileGivesASummary) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", kValidText);
    const ProcessResult result = Cli({"check", path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, path + ": valid firmware file\n"
                                 "  record list entries: 6\n"
                                 "  data records:        3\n"
                                 "  count records:       1\n"
                                 "  data bytes:          28\n"
                                 "  address ranges:      0x08000000-0x08000013 (20 bytes)\n"
                                 "                       0x08001000-0x08001007 (8 bytes)\n");
}

TEST(CliCheckTest, ListPrintsEveryEntryInSendingOrderAndNothingElse) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", kValidText);
    const ProcessResult result = Cli({"check", "--list", path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "S00600004844521B\n" + test::MakeDataRecord(0x08000000, 16) + "\n" +
                              test::MakeDataRecord(0x08000010, 4) + "\n" +
                              test::MakeDataRecord(0x08001000, 8) +
                              "\nS5030003F9\nS70508000000F2\n");
}

TEST(CliCheckTest, ListOfALargeFileHoldsEveryEntry) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("big.S19", test::MakeFirmwareText(70000));
    const ProcessResult result = Cli({"check", "--list", path});
    EXPECT_EQ(result.exitCode, 0);
    std::size_t lines = 0;
    for (const char c : result.out)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 70000u + 4); // header, data, two count records, end
    EXPECT_NE(result.out.find("\nS503FFFFFE\n"), std::string::npos);
    EXPECT_TRUE(result.out.ends_with("\nS50311717A\nS70500000000FA\n"));
}

TEST(CliCheckTest, FailuresAreReportedOnStandardErrorWithTheUploadTextsThenWhy) {
    test::TempDir dir;
    const std::string noEnd =
        dir.WriteFile("noend.S19", "S0030000FC\r\nS3090000000001020304EC\r\n");
    const std::string badSum = dir.WriteFile(
        "sum.S19", "S0030000FC\r\nS3090000000001020304EC\r\nS30900000004050607080B\r\n");
    const std::string empty = dir.WriteFile("empty.S19", "");
    const std::string missing = (dir.Path() / "missing.S19").string();
    const std::string folder = dir.Path().string();
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {missing, "The file \"" + missing +
                      "\" can not be open\nquelvar-cli: " + std::strerror(ENOENT) + "\n"},
        {folder, "The file \"" + folder +
                     "\" can not be open\nquelvar-cli: " + std::strerror(EISDIR) + "\n"},
        {noEnd, "Record #2 has bad format. The file \"" + noEnd +
                    "\" is not a valid S19 Firmware File\n"
                    "quelvar-cli: line 2: the file ends without an S7 end record\n"},
        {badSum, "Record #2 has bad format. The file \"" + badSum +
                     "\" is not a valid S19 Firmware File\n"
                     "quelvar-cli: line 3: the checksum is 0B, but the record's bytes need D8\n"},
        {empty, "Record #0 has bad format. The file \"" + empty +
                    "\" is not a valid S19 Firmware File\nquelvar-cli: the file is empty\n"},
    };
    for (const auto& c : cases) {
        for (const bool list : {false, true}) {
            const ProcessResult result =
                list ? Cli({"check", "--list", c.path}) : Cli({"check", c.path});
            EXPECT_EQ(result.exitCode, 1) << c.path;
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.out, "") << c.path;
        }
    }
}

TEST(CliCheckTest, AFileWithoutReadPermissionGivesTheSystemsReason) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to play a user without read permission";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0); // the file itself stays out of reach
    const std::string path = dir.WriteFile("locked.S19", kValidText);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const ProcessResult result = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", QUELVAR_CLI_PATH, "check", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The file \"" + path +
                              "\" can not be open\nquelvar-cli: " + std::strerror(EACCES) + "\n");
}

TEST(CliCheckTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"check"},
        {"check", "--bogus", "app.S19"},
        {"check", "a.S19", "b.S19"},
        {"flash", "app.S19"},
        {"check", "--base", "0x100000000", "app.bin"},
        {"check", "--base", "12ab", "app.bin"},
        {"check", "--entry", "0x100", "app.bin"}, // --entry goes with --base
        {"convert", "app.hex"},                   // no output named
        {"upload", "--com", "1", "--base", "-1", "app.bin"},
    };
    for (const auto& args : cases) {
        const ProcessResult result = Cli(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_FALSE(result.err.empty()) << testing::PrintToString(args);
    }
}

TEST(CliCheckTest, HelpAndVersion) {
    const ProcessResult help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("check"), std::string::npos);

    const ProcessResult checkHelp = Cli({"check", "--help"});
    EXPECT_EQ(checkHelp.exitCode, 0);
    EXPECT_NE(checkHelp.out.find("--list"), std::string::npos);

    const ProcessResult version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quelvar-cli " QUELVAR_PROJECT_VERSION "\n");
}

// An Intel HEX file of two runs with a start address: 20 bytes at 0x08000000 (lines 2 and
// 3, the second line after an extended linear address record) and 2 at 0x08001000.
const std::string kHexText = ":020000040800F2\r\n"
                             ":1000000000112233445566778899AABBCCDDEEFFF8\r\n"
                             ":0400100001020304E2\r\n"
                             ":02100000CAFE26\r\n"
                             ":0400000508000101ED\r\n"
                             ":00000001FF\r\n";

// A program behind a 64-byte loader, as a linker writes it: the first segment holds the
// ELF headers below the vector table; .data runs in RAM and loads right after .text.
std::string LinkedElf() {
    test::ElfFile elf(false, false);
    elf.SetEntry(0x08000041);
    elf.AddSegment(0x08000000, std::string(64, 'H') + std::string(56, '\x11'));
    elf.AddSegment(0x08000078, std::string(8, '\x22'), 0x100);
    elf.SetVirtualAddress(1, 0x20000000);
    elf.AddSection(".isr_vector", 0, 64, 16);
    elf.AddSection(".text", 0, 80, 40);
    elf.AddSection(".data", 1, 0, 8, test::ElfFile::kAlloc | test::ElfFile::kWrite);
    elf.AddSection(".bss", 1, 8, 0x100, test::ElfFile::kAlloc | test::ElfFile::kWrite,
                   test::ElfFile::kNoBits);
    return elf.Build();
}

// The same without section headers: only its segments say what loads.
std::string StrippedElf() {
    test::ElfFile elf(false, false);
    elf.SetEntry(0x08000041);
    elf.AddSegment(0x08000000, std::string(120, '\x11'));
    return elf.Build();
}

TEST(CliCheckTest, AConvertedFileGivesItsMemoryMap) {
    test::TempDir dir;
    const std::string hex = dir.WriteFile("app.hex", kHexText);
    const std::string bin = dir.WriteFile("app.bin", std::string("\x01\x00\x02", 3));
    const std::string elf = dir.WriteFile("app.elf", LinkedElf());
    const std::string stripped = dir.WriteFile("stripped.elf", StrippedElf());
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"check", hex},
         hex + ": valid firmware file (Intel HEX, converted to S-records)\n"
               "  memory map:\n"
               "    0x08000000-0x08000013         20 bytes  from lines 2-3\n"
               "    0x08001000-0x08001001          2 bytes  from line 4\n"
               "  data bytes:          22\n"
               "  entry address:       0x08000101\n"
               "  records to send:     5 (1 header, 2 data, 1 count, 1 end)\n"},
        {{"check", "--base", "0x20000000", bin},
         bin + ": valid firmware file (raw binary, converted to S-records)\n"
               "  memory map:\n"
               "    0x20000000-0x20000002          3 bytes  from bytes 0-2 of the file\n"
               "  data bytes:          3\n"
               "  entry address:       0x20000000\n"
               "  records to send:     4 (1 header, 1 data, 1 count, 1 end)\n"},
        {{"check", elf},
         elf + ": valid firmware file (ELF, converted to S-records)\n"
               "  memory map:\n"
               "    0x08000040-0x0800007F         64 bytes  from .isr_vector, .text, .data\n"
               "  data bytes:          64\n"
               "  left out:            64 bytes of the loadable segments that no section "
               "holds (ELF headers, padding between sections)\n"
               "  entry address:       0x08000041\n"
               "  records to send:     7 (1 header, 4 data, 1 count, 1 end)\n"},
        {{"check", stripped},
         stripped + ": valid firmware file (ELF, converted to S-records)\n"
                    "  memory map:\n"
                    "    0x08000000-0x08000077        120 bytes  from segment 0\n"
                    "  data bytes:          120\n"
                    "  read by segments:    the file has no section headers, so its loadable "
                    "segments are sent whole, with any headers and padding they hold\n"
                    "  entry address:       0x08000041\n"
                    "  records to send:     7 (1 header, 4 data, 1 count, 1 end)\n"},
        {{"check", "--base", "4096", "--entry", "0x1001", bin},
         bin + ": valid firmware file (raw binary, converted to S-records)\n"
               "  memory map:\n"
               "    0x00001000-0x00001002          3 bytes  from bytes 0-2 of the file\n"
               "  data bytes:          3\n"
               "  entry address:       0x00001001\n"
               "  records to send:     4 (1 header, 1 data, 1 count, 1 end)\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST(CliCheckTest, AConvertedFileThatIsRefusedNamesThePlaceAsTheCheckOfAnS19FileNamesTheLine) {
    test::TempDir dir;
    std::string badSum = kHexText;
    badSum.replace(badSum.find("E2"), 2, "E3");
    const std::string hex = dir.WriteFile("sum.hex", badSum);
    const std::string bin = dir.WriteFile("app.bin", std::string("\x01\x00\x02", 3));
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {hex, "line 3: the checksum is E3, but the record's bytes need E2"},
        {bin, "raw binary file: the file is not text but a raw binary image"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = Cli({"check", c.path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(
            result.err.starts_with("Record #0 has bad format. The file \"" + c.path +
                                   "\" is not a valid S19 Firmware File\nquelvar-cli: " + c.why))
            << result.err;
    }
}

TEST(CliConvertTest, WritesTheRecordsTheUploadSendsAsAnS19File) {
    test::TempDir dir;
    const std::string hex = dir.WriteFile("app.hex", kHexText);
    const std::string out = (dir.Path() / "app.S19").string();
    const ProcessResult result = Cli({"convert", hex, "-o", out});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, out + ": 5 records from the Intel HEX file " + hex + "\n");
    const ProcessResult listed = Cli({"check", "--list", hex});
    EXPECT_EQ(test::ReadWholeFile(out), listed.out)
        << "the records, one a line, as check lists them";
    // The header names the file; the data records hold the runs; the end record names the
    // start address.
    EXPECT_EQ(listed.out, "S00A00006170702E68657841\n"
                          "S3190800000000112233445566778899AABBCCDDEEFF01020304DC\n"
                          "S30708001000CAFE18\n"
                          "S5030002FA\n"
                          "S70508000101F0\n");

    // The S-record file written is read as such, and again to the same records.
    const ProcessResult again = Cli({"check", "--list", out});
    EXPECT_EQ(again.out, listed.out);

    // To the standard output.
    const ProcessResult piped = Cli({"convert", hex, "-o", "-"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, listed.out);
}

TEST(CliConvertTest, AFileThatCannotBeWrittenLeavesWhatWasThere) {
    test::TempDir dir;
    const std::string hex = dir.WriteFile("app.hex", kHexText);
    const std::string kept = dir.WriteFile("kept.S19", "old contents");
    std::string refused = kHexText;
    refused.replace(refused.find(":00000001FF"), 11, ":00000001FE");

    // A refused file writes nothing: the file of the same name is left as it was.
    const ProcessResult bad = Cli({"convert", dir.WriteFile("bad.hex", refused), "-o", kept});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(test::ReadWholeFile(kept), "old contents");

    // A folder that does not exist: the system's reason.
    const std::string nowhere = (dir.Path() / "missing" / "app.S19").string();
    const ProcessResult failed = Cli({"convert", hex, "-o", nowhere});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err,
              "quelvar-cli: cannot write " + nowhere + ": " + std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

} // namespace
} // namespace quelvar

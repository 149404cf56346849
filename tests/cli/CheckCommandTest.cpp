// quelvar-cli run as a separate process, as scripts on a production line run it.

#include "ChildProcess.h"
#include "ElfFile.h"
#include "ObjcopyImage.h"
#include "RandomBytes.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "TextLines.h"

#include <cerrno>
#include <cstdint>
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

using test::Lines;

using test::ProcessResult;
using test::RunProcess;

// Runs the program with these arguments and hands back its exit code and its two output streams
// separately. The arguments are taken by value because the program's path is put in front of them.
ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), QUELVAR_CLI_PATH);
    return RunProcess(args);
}

// "DIR/app32.S19" for "DIR/app.S19".
std::string ThirtyTwoBitName(const std::string& path) {
    // The suffix goes between stem and extension, so the folder and the kind of file stay as they
    // were: mixed.srec becomes mixed32.srec.
    const std::filesystem::path file(path);
    return (file.parent_path() / (file.stem().string() + "32" + file.extension().string()))
        .string();
}

// Header, three data records and end record, with no count record, so that the tests can see the
// program add its own. The first two data records touch: 0x08000000 plus 16 bytes is 0x08000010.
// The third stands apart.
const std::string kValidText = "S00600004844521B\r\n" + test::MakeDataRecord(0x08000000, 16) +
                               "\r\n" + test::MakeDataRecord(0x08000010, 4) + "\r\n" +
                               test::MakeDataRecord(0x08001000, 8) + "\r\nS70508000000F2\r\n";

// The six entries are the file's five records and the added count record. The data bytes are 16 +
// 4 + 8 = 28, and the two records that touch are reported as one range of 20 bytes, whose end
// address 0x08000013 is its last byte.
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

// The count record S5030003F9 stands between the data and the end record though the file has none.
// Its checksum is the complement of 03 + 00 + 03 = 06, which is F9. Entries end in a bare line
// feed, whatever line ends the file used.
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
    // More data records than the 16-bit number of one S5 record can hold, whose highest value is
    // 65535.
    const std::string path = dir.WriteFile("big.S19", test::MakeFirmwareText(70000));
    const ProcessResult result = Cli({"check", "--list", path});
    EXPECT_EQ(result.exitCode, 0);
    std::size_t lines = 0;
    // Each entry ends with a line feed, so counting those counts the entries.
    for (const char c : result.out)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 70000u + 4); // header, data, two count records, end
    // The first count record is full, FFFF for 65535 records. The last one holds the remainder,
    // 0x1171 = 4465, and 65535 + 4465 = 70000.
    EXPECT_NE(result.out.find("\nS503FFFFFE\n"), std::string::npos);
    EXPECT_TRUE(result.out.ends_with("\nS50311717A\nS70500000000FA\n"));
}

TEST(CliCheckTest, FailuresAreReportedOnStandardErrorWithTheUploadTextsThenWhy) {
    test::TempDir dir;
    const std::string noEnd =
        dir.WriteFile("noend.S19", "S0030000FC\r\nS3090000000001020304EC\r\n");
    // The third record's bytes add up to 0x27, whose complement is D8; the file says 0B.
    const std::string badSum = dir.WriteFile(
        "sum.S19", "S0030000FC\r\nS3090000000001020304EC\r\nS30900000004050607080B\r\n");
    const std::string empty = dir.WriteFile("empty.S19", "");
    const std::string missing = (dir.Path() / "missing.S19").string();
    // A folder is refused with its own reason, EISDIR, not as a missing or an empty file.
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
        // Both forms have to fail alike. With --list the output must stay empty too, so entries
        // printed before a later line is found bad would fail the test.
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
    // Changing to another user takes root, and root itself may read a file whatever its mode, so
    // the test cannot run without both root and setpriv.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to play a user without read permission";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0); // the file itself stays out of reach
    const std::string path = dir.WriteFile("locked.S19", kValidText);
    // Readable by its owner alone, here root, while the folder can still be entered. The refusal
    // therefore comes from the file and not from the path to it.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // User, group and supplementary groups are all changed, so no leftover group membership can
    // grant the access.
    const ProcessResult result = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", QUELVAR_CLI_PATH, "check", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The file \"" + path +
                              "\" can not be open\nquelvar-cli: " + std::strerror(EACCES) + "\n");
}

// Exit code 2 marks a wrong command line, where a file that is refused gives 1. The files named
// here are not created, so reporting a missing file first would give the wrong code.
TEST(CliCheckTest, UsageErrorsExitWithTwo) {
    // The numbers sit on the edges: 0x100000000 is one more than 32 bits hold, 12ab has
    // hexadecimal digits without the 0x prefix, and -1 is below zero.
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
        // The arguments are printed on failure because the loop gives every case the same source
        // line.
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
    // The version macro is joined to the neighbouring literals at compile time, so it has to
    // expand to a string literal.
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
    // The sections cover 16 + 40 + 8 = 64 bytes of contents, loaded from 0x08000040 to 0x0800007F.
    // The 64 bytes of H at the start belong to the first segment but to no section, so the summary
    // counts them as left out.
    test::ElfFile elf(false, false);
    elf.SetEntry(0x08000041);
    // 64 + 56 = 120 bytes, so the segment ends at 0x08000077 and the next one follows without a
    // gap.
    elf.AddSegment(0x08000000, std::string(64, 'H') + std::string(56, '\x11'));
    elf.AddSegment(0x08000078, std::string(8, '\x22'), 0x100);
    // The address in RAM differs from the load address 0x08000078. The memory map has to show the
    // load address, so mixing up the two would split the single range the test expects.
    elf.SetVirtualAddress(1, 0x20000000);
    elf.AddSection(".isr_vector", 0, 64, 16);
    elf.AddSection(".text", 0, 80, 40);
    elf.AddSection(".data", 1, 0, 8, test::ElfFile::kAlloc | test::ElfFile::kWrite);
    // A section without bytes in the file; it must add nothing to the map or to the count of data
    // bytes.
    elf.AddSection(".bss", 1, 8, 0x100, test::ElfFile::kAlloc | test::ElfFile::kWrite,
                   test::ElfFile::kNoBits);
    return elf.Build();
}

// The same without section headers: only its segments say what loads.
std::string StrippedElf() {
    test::ElfFile elf(false, false);
    elf.SetEntry(0x08000041);
    // The same 120 bytes as the first segment above, but with no section to tell headers from
    // program, so the whole segment is expected in the map.
    elf.AddSegment(0x08000000, std::string(120, '\x11'));
    return elf.Build();
}

// Each kind of input names its source in its own way: lines for Intel HEX, byte offsets for raw
// binary, section names for ELF, and the segment number where an ELF file has no sections.
TEST(CliCheckTest, AConvertedFileGivesItsMemoryMap) {
    test::TempDir dir;
    const std::string hex = dir.WriteFile("app.hex", kHexText);
    // The length is given because the second byte is zero, which would otherwise end the string
    // after one byte.
    const std::string bin = dir.WriteFile("app.bin", std::string("\x01\x00\x02", 3));
    const std::string elf = dir.WriteFile("app.elf", LinkedElf());
    const std::string stripped = dir.WriteFile("stripped.elf", StrippedElf());
    // Without --entry the raw binary starts at its base address; with it, at the address given.
    // The base may be decimal: 4096 is shown as 0x00001000.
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
               "  left out:            64 bytes of headers and padding in the segments\n"
               "  entry address:       0x08000041\n"
               "  records to send:     7 (1 header, 4 data, 1 count, 1 end)\n"},
        {{"check", stripped},
         stripped + ": valid firmware file (ELF, converted to S-records)\n"
                    "  memory map:\n"
                    "    0x08000000-0x08000077        120 bytes  from segment 0\n"
                    "  data bytes:          120\n"
                    "  read by segments:    no section headers; whole segments are sent\n"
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
    // The exit code is checked with the error text as its message, so a refused file shows its
    // reason in the test's output.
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
    // The same three bytes pass in the test above, where --base gives them an address. Here none
    // is given.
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
        // Just the beginning is compared, so further advice may follow the reason. The record is
        // #0 in both cases; the place in the input is named by the reason itself.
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
    // The listing made from the HEX file is the yardstick for the written file, the second
    // conversion and the standard output below.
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
    // The header still names app.hex, not the new file, and the count record stands there once,
    // although the file read already had one.
    EXPECT_EQ(again.out, listed.out);

    // To the standard output.
    const ProcessResult piped = Cli({"convert", hex, "-o", "-"});
    EXPECT_EQ(piped.exitCode, 0);
    // The output is the records alone. The summary line expected above when writing to a named
    // file must not get in among them.
    EXPECT_EQ(piped.out, listed.out);
}

TEST(CliConvertTest, AFileThatCannotBeWrittenLeavesWhatWasThere) {
    test::TempDir dir;
    const std::string hex = dir.WriteFile("app.hex", kHexText);
    const std::string kept = dir.WriteFile("kept.S19", "old contents");
    std::string refused = kHexText;
    // The wrong checksum is in the very last record. Output begun before the whole input was
    // checked would already have damaged the existing file.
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
    // The missing folder must not be made on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

// The value of one byte of an S-record, counted after the two type characters: index 0 is the byte
// count, and the address starts at index 1. In S70501000004F5, index 1 reads characters 2 and 3,
// which give 01. An index past the end of the record makes substr or stoul throw.
unsigned ByteOf(const std::string& record, std::size_t index) {
    return static_cast<unsigned>(std::stoul(record.substr(2 + 2 * index, 2), nullptr, 16));
}

// Files of 16- and 24-bit records, as the tools write them for images in the low 16 MiB:
// srec_cat each record by its own address (S1, S2, S3 in one file, then S5 and S7), objcopy
// all of them by the highest address (S1 and S9 here).
TEST(CliConvertTest, AFileOf16And24BitRecordsIsRefusedByCheckAndConvertedAsTheRefusalSays) {
    test::TempDir dir;
    const std::string binary = dir.WriteFile("image.bin", test::RandomBytes(200, 1));
    // The first image starts 32 bytes below 0x10000, so its 200 bytes run from 16-bit into 24-bit
    // addresses; its second copy at 0x1000000 needs 32 bits. The other image lies at 0x1000 to
    // 0x10C7, within 16 bits.
    const struct {
        const char* name;
        std::vector<std::string> tool; // the output file follows
        std::uint32_t entry;
    } files[] = {
        {"mixed.srec",
         {QUELVAR_SREC_CAT, binary, "-binary", "-offset", "0xFFE0", binary, "-binary", "-offset",
          "0x1000000", "-execution-start-address", "0x1000004", "-o"},
         0x1000004},
        {"app.S19",
         {QUELVAR_OBJCOPY, "-I", "binary", "-O", "srec", "--change-addresses", "0x1000", binary},
         0x1000},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = (dir.Path() / file.name).string();
        std::vector<std::string> tool = file.tool;
        tool.push_back(path);
        // The checks below read the file this tool writes, so the test stops here if the tool
        // fails.
        ASSERT_EQ(RunProcess(tool).exitCode, 0);
        const std::string text = test::ReadWholeFile(path);

        // check refuses it at its first S1 record, and says which command converts it.
        const std::string output = ThirtyTwoBitName(path);
        const ProcessResult checked = Cli({"check", path});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_EQ(checked.err,
                  "Record #1 has bad format. The file \"" + path +
                      "\" is not a valid S19 Firmware File\n"
                      "quelvar-cli: line 2: record type S1 is not accepted (only S0, S3, S5 and "
                      "S7 are): the file must use 32-bit addresses; quelvar-cli convert " +
                      path + " -o " + output + " writes a file of 32-bit records\n");

        const ProcessResult converted = Cli({"convert", path, "-o", output});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const std::string written = test::ReadWholeFile(output);
        const std::vector<std::string> records = Lines(written);
        EXPECT_EQ(converted.out, output + ": " + std::to_string(records.size()) +
                                     " records from the S-record file " + path + "\n");

        // The module's records: the header naming the file, S3 data, count records, the
        // S7 end record naming the file's entry; the same image as objcopy reads.
        ASSERT_GE(records.size(), 4u);
        std::string named;
        // Bytes 1 and 2 of a header are its address, so the name starts at byte 3. The byte whose
        // index equals the count is the checksum, which the condition leaves out: with a count of
        // 0A, bytes 3 to 9 give the 7 characters of app.S19.
        for (std::size_t i = 3; i < ByteOf(records.front(), 0); ++i)
            named += static_cast<char>(ByteOf(records.front(), i));
        EXPECT_EQ(records.front().substr(0, 2) + named, std::string("S0") + file.name);
        for (const std::string& record : records)
            EXPECT_NE(std::string("0357").find(record[1]), std::string::npos) << record;
        // Count 05 is four address bytes and the checksum, as the 32-bit end record has.
        EXPECT_EQ(records.back().substr(0, 4), "S705");
        // The shifts bind tighter than the bars, so the four bytes join with the highest first:
        // 01, 00, 00, 04 give 0x1000004.
        EXPECT_EQ(ByteOf(records.back(), 1) << 24 | ByteOf(records.back(), 2) << 16 |
                      ByteOf(records.back(), 3) << 8 | ByteOf(records.back(), 4),
                  file.entry);
        // The two files divide the data into records differently, so they are compared as memory
        // images read by objcopy, independently of the program under test.
        EXPECT_TRUE(test::ObjcopyImage(written) == test::ObjcopyImage(text));
        // The converted file must pass the very check that refused its source.
        EXPECT_EQ(Cli({"check", output}).exitCode, 0);
    }
}

TEST(CliConvertTest, AFileTheCheckAcceptsIsWrittenAsItsRecordList) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", kValidText);
    const std::string out = (dir.Path() / "out.S19").string();
    // An accepted file can be converted too, although it needs no change of address size.
    ASSERT_EQ(Cli({"convert", path, "-o", out}).exitCode, 0);
    EXPECT_EQ(test::ReadWholeFile(out), Cli({"check", "--list", path}).out)
        << "the file's own records, with the program's count records";

    // An S6 count record keeps the file from the module, as a record of a type it does not
    // take; convert makes the module's records of the file.
    std::string s6 = kValidText;
    s6.insert(s6.find("S7"), "S604000003F8\r\n");
    const std::string counted = dir.WriteFile("counted.S19", s6);
    const ProcessResult checked = Cli({"check", counted});
    // Only the end of the message is compared. The hint about 32-bit addresses given for S1
    // records must not follow here, because the addresses are not what is wrong.
    EXPECT_TRUE(checked.err.ends_with("quelvar-cli: line 5: record type S6 is not accepted (only "
                                      "S0, S3, S5 and S7 are)\n"))
        << checked.err;
    // Writes over the file from the first half of the test, so the comparison below reads the new
    // contents.
    ASSERT_EQ(Cli({"convert", counted, "-o", out}).exitCode, 0);
    // The S6 record carries no data, so the image must equal that of the text without it.
    EXPECT_TRUE(test::ObjcopyImage(test::ReadWholeFile(out)) == test::ObjcopyImage(kValidText));
}

} // namespace
} // namespace quelvar

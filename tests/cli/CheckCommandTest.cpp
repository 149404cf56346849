// quelvar-cli run as a separate process, as scripts on a production line run it.

#include "ChildProcess.h"
#include "SRecordText.h"
#include "TempDir.h"

#include <cerrno>
#include <cstring>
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

} // namespace
} // namespace quelvar

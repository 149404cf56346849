#include "firmware/FirmwareFile.h"

#include "TempDir.h"
#include "firmware/LocalCheck.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordList.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::string_literals;

TEST(ReadFirmwareFileTest, ReadsEveryByteUpToTheFirstNul) {
    const struct {
        const char* name;
        std::string content;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"crlf", "S0030000FC\r\nS70500000000FA\r\n", "S0030000FC\r\nS70500000000FA\r\n"},
        {"cr", "S0030000FC\rS7", "S0030000FC\rS7"},
        {"eight-bit", "\xEF\xBB\xBFS0\xFF\x80", "\xEF\xBB\xBFS0\xFF\x80"},
        {"nul-first", "\0S0030000FC\r\n"s, ""},
        {"nul-middle", "S0030000FC\r\n\0S70500000000FA\r\n"s, "S0030000FC\r\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.WriteFile(c.name, c.content);
        std::string text = "left over";
        ASSERT_TRUE(ReadFirmwareFile(path, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(ReadFirmwareFileTest, FailsWithoutTouchingTheTextWhenThereIsNoFileToRead) {
    test::TempDir dir;
    const struct {
        std::string path;
        int error; // why, as the open or the look at the file found it
    } cases[] = {
        {(dir.Path() / "missing.S19").string(), ENOENT},
        {dir.Path().string(), EISDIR},
        {"", ENOENT},
        {dir.WriteFile("file", "S0") + "/app.S19", ENOTDIR},
    };
    for (const auto& c : cases) {
        std::string text = "left over";
        int error = 0;
        EXPECT_FALSE(ReadFirmwareFile(c.path, text, &error)) << '"' << c.path << '"';
        EXPECT_EQ(text, "left over");
        EXPECT_EQ(error, c.error) << '"' << c.path << "\": " << std::strerror(error);
    }
}

TEST(ReadFirmwareFileTest, TellsThatAFileCannotBeReadWithoutPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file (quelvar-cli's tests play a user without it)";
    test::TempDir dir;
    const std::string path = dir.WriteFile("locked.S19", "S0030000FC\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::string text;
    int error = 0;
    EXPECT_FALSE(ReadFirmwareFile(path, text, &error));
    EXPECT_EQ(error, EACCES);
}

TEST(ReadFirmwareFileTest, FailsOnAFileThatOpensButCannotBeRead) {
    // A sysfs attribute that loopback does not have: it opens, then every read fails.
    const std::string path = "/sys/class/net/lo/speed";
    if (std::ifstream probe(path); !probe.is_open())
        GTEST_SKIP() << path << " does not open here";
    std::string text = "left over";
    int error = 0;
    EXPECT_FALSE(ReadFirmwareFile(path, text, &error));
    EXPECT_EQ(text, "left over");
    EXPECT_EQ(error, EINVAL); // the read's error, not the open's success
}

TEST(ReadFirmwareFileTest, AFifoWithoutWriterReadsAsEmptyInsteadOfWaiting) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "pipe.S19").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string text = "left over";
    EXPECT_TRUE(ReadFirmwareFile(path, text));
    EXPECT_EQ(text, "");
}

TEST(LocalCheckTest, ReadsThenBuildsAndKeepsTheEntriesAcceptedBeforeTheFault) {
    test::TempDir dir;
    const std::string valid = dir.WriteFile("ok.S19", "S0030000FC\r\nS3090000000001020304EC\r\n"
                                                      "S70500000000FA\r\n");
    const std::string noEnd = dir.WriteFile("cut.S19", "S0030000FC\r\nS3090000000001020304EC\r\n");
    const std::string missing = (dir.Path() / "missing.S19").string();

    std::string text;
    UploadRecords records;
    EXPECT_EQ(RunLocalCheck(valid, text, records), LocalCheckOutcome::Valid);
    EXPECT_EQ(records.GetSize(), 4u);

    std::string cutText;
    UploadRecords cutRecords;
    EXPECT_EQ(RunLocalCheck(noEnd, cutText, cutRecords), LocalCheckOutcome::BadFormat);
    EXPECT_EQ(cutRecords.GetSize(), 2u);

    std::string noText;
    UploadRecords noRecords;
    EXPECT_EQ(RunLocalCheck(missing, noText, noRecords), LocalCheckOutcome::CannotOpen);
}

TEST(LocalCheckTest, SaysWhyInOneLineToStandUnderTheFixedText) {
    test::TempDir dir;
    const struct {
        std::string path;
        LocalCheckOutcome outcome;
        std::string why;
    } cases[] = {
        {(dir.Path() / "missing.S19").string(), LocalCheckOutcome::CannotOpen,
         std::strerror(ENOENT)},
        {dir.Path().string(), LocalCheckOutcome::CannotOpen, std::strerror(EISDIR)},
        {dir.WriteFile("empty.S19", ""), LocalCheckOutcome::BadFormat, "the file is empty"},
        {dir.WriteFile("cut.S19", "S0030000FC\r\nS3090000000001020304EC\r\n"),
         LocalCheckOutcome::BadFormat, "line 2: the file ends without an S7 end record"},
        {dir.WriteFile("sum.S19", "S0030000FC\r\nS3090000000001020304ED\r\nS70500000000FA\r\n"),
         LocalCheckOutcome::BadFormat,
         "line 2: the checksum is ED, but the record's bytes need EC"},
        {dir.WriteFile("ok.S19", "S0030000FC\r\nS3090000000001020304EC\r\nS70500000000FA\r\n"),
         LocalCheckOutcome::Valid, ""},
    };
    for (const auto& c : cases) {
        std::string text;
        UploadRecords records;
        LocalCheckFault fault;
        EXPECT_EQ(RunLocalCheck(c.path, text, records, &fault), c.outcome) << c.path;
        EXPECT_EQ(DescribeLocalCheckFault(c.outcome, fault), c.why) << c.path;
    }
}

} // namespace
} // namespace quelvar

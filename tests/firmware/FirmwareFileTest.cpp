/*
 * Checks the reading of firmware files and the local check built on it, with real files in a
 * temporary directory. ReadFirmwareFile is tried on NUL bytes, on lengths around the size of a
 * piece, on paths it must refuse and on a FIFO. FirmwareFileReader is driven step by step, one
 * Open and then reads until one returns false, so that the file can be changed in between.
 * RunLocalCheck joins reading and list building, and for large files its result is held against
 * BuildRecordList on the whole content. Permissions, time stamps and the FIFO are set up with
 * POSIX calls.
 */
#include "firmware/FirmwareFile.h"

#include "SRecordText.h"
#include "TempDir.h"
#include "firmware/LocalCheck.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordList.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::string_literals;

TEST(ReadFirmwareFileTest, ReadsEveryByteUpToTheFirstNul) {
    // The "s" suffix keeps what follows a NUL in the literal; a string made from a plain pointer
    // would end at the NUL, and the case would test nothing.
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
        // Not empty, so that appending to the old text, or leaving it as it was for an empty file,
        // would show.
        std::string text = "left over";
        ASSERT_TRUE(ReadFirmwareFile(path, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// The file is read in pieces of 1 MiB: lengths and NUL bytes on either side of their
// borders.
TEST(ReadFirmwareFileTest, ReadsLargeFilesWholeWhateverTheirLength) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // The letters stand 4093 bytes apart, which does not divide 1 MiB, so they fall on other
    // offsets in each piece: the first piece has one at offset 0, the second has its first at 257
    // * 4093 - 1048576 = 3325. Pieces that were swapped, repeated or lost therefore change the
    // text.
    const auto content = [](std::size_t length) {
        std::string text(length, 'x');
        for (std::size_t i = 0; i < length; i += 4093)
            text[i] = static_cast<char>('A' + i % 26);
        return text;
    };
    // Overwrites one byte, so the length stays and `nul` must be below it. The text then ends at
    // `nul`: a NUL at kMiB - 1 is the last byte of the first piece and leaves kMiB - 1 characters,
    // one at kMiB is the first byte of the second and leaves exactly one piece.
    const auto withNulAt = [&](std::size_t length, std::size_t nul) {
        std::string text = content(length);
        text[nul] = '\0';
        return text;
    };
    const struct {
        const char* name;
        std::string content;
        std::size_t textLength;
    } cases[] = {
        {"piece-less-one", content(kMiB - 1), kMiB - 1},
        {"one-piece", content(kMiB), kMiB},
        {"piece-and-one", content(kMiB + 1), kMiB + 1},
        {"three-pieces-and-some", content(3 * kMiB + 5), 3 * kMiB + 5},
        {"nul-last-of-a-piece", withNulAt(2 * kMiB, kMiB - 1), kMiB - 1},
        {"nul-first-of-a-piece", withNulAt(2 * kMiB, kMiB), kMiB},
        {"nul-in-the-last-piece", withNulAt(3 * kMiB + 5, 3 * kMiB + 2), 3 * kMiB + 2},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.WriteFile(c.name, c.content);
        std::string text;
        ASSERT_TRUE(ReadFirmwareFile(path, text)) << c.name;
        EXPECT_EQ(text.size(), c.textLength) << c.name;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on a
        // failure.
        EXPECT_TRUE(text == c.content.substr(0, c.textLength)) << c.name;
    }
}

TEST(ReadFirmwareFileTest, FailsWithoutTouchingTheTextWhenThereIsNoFileToRead) {
    test::TempDir dir;
    // A plain read-only open of a folder succeeds on Linux, so EISDIR takes more than the result
    // of the open. The last path goes through a regular file as if it were a folder, which gives
    // ENOTDIR rather than ENOENT.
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
    // Permission bits do not stop root, for whom the read below would succeed.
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
    // Opens the attribute without reading from it: the test needs a system where the open works,
    // and is skipped where the path is not there, as without sysfs.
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
    // A plain open of a FIFO for reading blocks until a writer comes, and there is none here, so a
    // reader that waits would hang this test. Opened without waiting, the FIFO reports its end at
    // the first read, which counts as an empty file and not as an error.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string text = "left over";
    EXPECT_TRUE(ReadFirmwareFile(path, text));
    EXPECT_EQ(text, "");
}

// Another program writes the file while it is read, between two of its pieces (a build
// that is still writing it, or rewrites it): the read that reaches the end refuses it,
// through either way of reading.
TEST(FirmwareFileReaderTest, AFileWrittenWhileItIsReadIsRefusedAtItsEnd) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Two whole pieces and 100 bytes, so that there is still something to read when the change
    // comes after the first piece.
    const std::string content(2 * kMiB + 100, 'S');
    // Long ago, to the nanosecond: any write from now on stamps the file otherwise.
    const timespec longAgo = {1600000000, 123456789};
    const struct {
        const char* name;
        // Runs between two reads and gets the modification time that the file had at Open. An
        // ASSERT inside such a function ends only that function, not the test.
        void (*change)(const std::string& path, const timespec& stamp);
        int error;
    } cases[] = {
        {"left alone", [](const std::string&, const timespec&) {}, 0},
        {"appended to",
         [](const std::string& path, const timespec&) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "S70500000000FA\r\n";
         },
         SystemErrors::kFileChanged},
        {"cut short",
         [](const std::string& path, const timespec&) {
             // The cut lies 10 bytes past the first piece, so it takes away only what has not been
             // read yet.
             ASSERT_EQ(::truncate(path.c_str(), kMiB + 10), 0);
         },
         SystemErrors::kFileChanged},
        {"rewritten in place",
         [](const std::string& path, const timespec&) {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             // Byte 5 lies in the piece already read and the size stays the same, so the later
             // reads see nothing unusual: only the time stamp gives this change away.
             file.seekp(5);
             file << 'x';
         },
         SystemErrors::kFileChanged},
        {"stamped a nanosecond later",
         [](const std::string& path, const timespec& stamp) {
             // utimensat takes the access time first and the modification time second. Only the
             // latter moves, from 123456789 to 123456790 nanoseconds, so a comparison in whole
             // seconds would miss it; the file system must store nanoseconds for this case.
             const timespec later[2] = {stamp, {stamp.tv_sec, stamp.tv_nsec + 1}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
         },
         SystemErrors::kFileChanged},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        for (const bool asText : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (asText ? ", read as text" : ", read in pieces"));
            // Written and stamped anew in each round, as the round before has changed the file.
            // The stamp must be set before Open, or it would itself count as a change.
            const std::string path = dir.WriteFile("app.S19", content);
            const timespec stamps[2] = {longAgo, longAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);

            FirmwareFileReader reader;
            int error = 0;
            ASSERT_TRUE(reader.Open(path, error));
            std::string text;
            const auto readOn = [&] {
                return asText ? reader.ReadMore(text, error) : reader.ReadPiece(text, error);
            };
            // True means that more may follow. If the first read already reached the end, the
            // change would come too late to be noticed.
            ASSERT_TRUE(readOn()) << "more than one piece";
            c.change(path, longAgo);
            // False comes both at a good end and at a refusal; `error` tells them apart, staying 0
            // for the file left alone.
            while (readOn()) {
            }
            EXPECT_EQ(error, c.error) << ErrorText(error);
        }
    }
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
    // The three records give four entries, while the file without its S7 record gives two: the end
    // record accounts for the other two.
    EXPECT_EQ(records.GetSize(), 4u);

    std::string cutText;
    UploadRecords cutRecords;
    EXPECT_EQ(RunLocalCheck(noEnd, cutText, cutRecords), LocalCheckOutcome::BadFormat);
    // The missing end shows only once the text is over, so the header and the data record are
    // already in the list and stay there.
    EXPECT_EQ(cutRecords.GetSize(), 2u);

    std::string noText;
    UploadRecords noRecords;
    EXPECT_EQ(RunLocalCheck(missing, noText, noRecords), LocalCheckOutcome::CannotOpen);
}

// Several pieces of the file: the list is built while they are read.
TEST(LocalCheckTest, ALargeFileGivesTheListOfItsWholeText) {
    test::TempDir dir;
    const std::string content = test::MakeFirmwareText(80000); // about 4 MB
    const std::string path = dir.WriteFile("large.S19", content);
    std::string text;
    UploadRecords records;
    ASSERT_EQ(RunLocalCheck(path, text, records), LocalCheckOutcome::Valid);
    EXPECT_TRUE(text == content);
    UploadRecords expected;
    ASSERT_TRUE(BuildRecordList(content, expected));
    // Given both ends of both lists, std::equal also fails when their lengths differ.
    EXPECT_TRUE(std::equal(records.begin(), records.end(), expected.begin(), expected.end()));
}

// A fault that nothing after it can undo ends the reading: the rest of a large file is
// never read, and the report is the one of the whole file.
TEST(LocalCheckTest, StopsReadingAtAFaultThatTheRestCannotChange) {
    const std::string records = test::MakeFirmwareText(60000); // about 3 MB
    const std::string cut = records.substr(0, records.size() / 2);
    // 8 MiB without any "S", so no further record can begin in it. It ends each of the contents
    // below and is far longer than a piece, which leaves much to skip.
    const std::string junk(8u << 20, 'x');
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"junk", junk},
        {"record-cut-by-junk", cut.substr(0, cut.rfind('S') + 9) + junk},
        {"bad-checksum-then-more", cut + test::WithBadChecksum(test::MakeDataRecord(0, 16)) +
                                       "\r\n" + records.substr(12) + junk},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.WriteFile(c.name, c.content);
        std::string text;
        UploadRecords list;
        LocalCheckFault fault;
        EXPECT_EQ(RunLocalCheck(path, text, list, &fault), LocalCheckOutcome::BadFormat) << c.name;
        // At least 4 MiB, half of the junk, must stay unread. The bound is loose because reading
        // goes piece by piece and may run somewhat past the fault.
        EXPECT_LT(text.size(), c.content.size() - junk.size() / 2) << c.name;

        // The reference is the list and report from the whole content in one go; stopping early
        // must not change the number of entries, the line or the words.
        UploadRecords wholeList;
        FileFault wholeFault;
        ASSERT_FALSE(BuildRecordList(c.content, wholeList, &wholeFault)) << c.name;
        EXPECT_EQ(list.GetSize(), wholeList.GetSize()) << c.name;
        EXPECT_EQ(fault.line, wholeFault.line) << c.name;
        EXPECT_EQ(fault.what, wholeFault.what) << c.name;
    }
}

TEST(LocalCheckTest, SaysWhyInOneLineToStandUnderTheFixedText) {
    test::TempDir dir;
    // A file that cannot be opened gives the system's message alone. A fault in the text gets
    // "line N: " in front, except in the empty file, which has no line to name, and a valid file
    // gives an empty string.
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
        // The description depends on the outcome as well as on the fault, so the outcome passed
        // here is the expected one, which the line above has just compared with the real one.
        EXPECT_EQ(DescribeLocalCheckFault(c.outcome, fault), c.why) << c.path;
    }
}

} // namespace
} // namespace quelvar

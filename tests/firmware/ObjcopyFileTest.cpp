// Firmware files as users make them: GNU objcopy turning a binary image into S-records.

#include "RandomBytes.h"
#include "TempDir.h"
#include "firmware/FirmwareFile.h"
#include "firmware/HexText.h"
#include "firmware/RecordList.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>

namespace quelvar {
namespace {

using test::RandomBytes;

// Makes `name`.S19 from `image` with objcopy; returns its path.
std::string Objcopy(const test::TempDir& dir, const std::string& name, const std::string& image,
                    const std::string& options) {
    const std::string binary = dir.WriteFile(name + ".bin", image);
    std::string srec = (dir.Path() / (name + ".S19")).string();
    // --srec-forceS3 makes objcopy write S3 data records with 32-bit addresses even where shorter
    // ones would do. The quotes keep a path with spaces in it one argument.
    const std::string command =
        "objcopy -I binary -O srec --srec-forceS3 " + options + " '" + binary + "' '" + srec + "'";
    // ADD_FAILURE marks the test failed without returning: the fatal ASSERT macros need a function
    // returning void, and this one returns the path in either case.
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "objcopy failed: " << command;
    return srec;
}

// The bytes the data records write, by address, read back from the record list.
std::map<std::uint32_t, char> WrittenBytes(const UploadRecords& records) {
    std::map<std::uint32_t, char> bytes;
    for (const std::string_view record : records) {
        if (record[1] != '3')
            continue;
        const std::uint32_t count = HexToInt(record.substr(2, 2));
        const std::uint32_t address = HexToInt(record.substr(4, 8));
        // The count covers four address bytes, the data and the checksum, so count 9 leaves i = 0
        // to 3, with digits at 12, 14, 16 and 18. Adding 5 to i keeps a smaller unsigned count
        // from wrapping.
        for (std::uint32_t i = 0; i + 5 < count; ++i)
            bytes[address + i] = static_cast<char>(HexToInt(record.substr(12 + 2 * i, 2)));
    }
    return bytes;
}

TEST(ObjcopyFileTest, FilesOfEveryRecordLengthAreAcceptedWithTheirExactData) {
    const struct {
        std::size_t size;
        const char* options;
        std::uint32_t base;
        // The size over the record length, rounded up: 5000 / 64 gives 78 full records and one of
        // 8 bytes. Without --srec-len a record holds 16 bytes.
        std::size_t dataRecords;
    } cases[] = {
        {100, "", 0, 7},
        {4096, "--srec-len 32", 0, 128},
        {5000, "--srec-len 64 --change-addresses 0x08000000", 0x08000000, 79},
        {1, "--change-addresses 0xFFFFFFF0", 0xFFFFFFF0, 1},
    };
    test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const std::string image = RandomBytes(c.size, static_cast<unsigned>(c.size));
        const std::string path = Objcopy(dir, "image" + std::to_string(n++), image, c.options);

        std::string text;
        ASSERT_TRUE(ReadFirmwareFile(path, text)) << c.options;
        EXPECT_NE(text.find("\r\n"), std::string::npos) << "objcopy writes CR LF";
        UploadRecords records;
        ASSERT_TRUE(BuildRecordList(text, records)) << c.options;

        // The three besides the data are the header, one count record and the end record; no case
        // has enough data records for a second count.
        ASSERT_EQ(records.GetSize(), c.dataRecords + 3) << c.options;
        EXPECT_EQ(records[0].substr(0, 2), "S0");
        EXPECT_EQ(records[records.GetSize() - 2].substr(0, 2), "S5");
        EXPECT_EQ(records[records.GetSize() - 1].substr(0, 2), "S7");

        const std::map<std::uint32_t, char> written = WrittenBytes(records);
        // With the sizes equal, finding each image byte at its address below also shows that
        // nothing was written elsewhere.
        ASSERT_EQ(written.size(), image.size()) << c.options;
        std::uint32_t address = c.base;
        for (const char byte : image)
            ASSERT_EQ(written.at(address++), byte) << c.options;
    }
}

TEST(ObjcopyFileTest, AnImageOfExactly65535RecordsEndsWithTheAutomaticCountRecord) {
    test::TempDir dir;
    const std::string path = Objcopy(dir, "full", RandomBytes(std::size_t{65535} * 16, 7), "");
    std::string text;
    ASSERT_TRUE(ReadFirmwareFile(path, text));
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(text, records));
    // Header, 65535 data records of 16 bytes, the automatic count and the end record: no count of
    // 0 follows.
    ASSERT_EQ(records.GetSize(), 65538u);
    EXPECT_EQ(records[65536], "S503FFFFFE");
    EXPECT_EQ(records[65537].substr(0, 2), "S7");
}

} // namespace
} // namespace quelvar

// Where the end-to-end tests take the image that the module must hold after an upload:
// from GNU objcopy's reading of the file, never from the loader's own record list.

#include "ObjcopyImage.h"
#include "SRecordText.h"
#include "UdpTestClient.h"
#include "firmware/RecordList.h"
#include "module-sim/ModuleImage.h"
#include "module-sim/UdpModule.h"
#include "netlink/NetworkCommands.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {
namespace {

std::string FileOf(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records)
        text.append(record).append("\r\n");
    return text;
}

// objcopy's flat binary would start at the lowest address and fill the gaps; the dump the
// expectation is read from keeps every run where it is, as the module's image does.
TEST(ObjcopyImageTest, KeepsEveryRunAtItsOwnAddressWithTheGapsBetween) {
    EXPECT_EQ(test::ObjcopyImage(FileOf({"S0030000FC", test::MakeDataRecord(0x100, 4, 0xA0),
                                         test::MakeDataRecord(0x10, 2, 0x01),
                                         test::MakeDataRecord(0x104, 2, 0xB0), "S70500000000FA"}))
                  .ToText(),
              "00000010 0102\n00000100 A0A1A2A3B0B1\n");
    EXPECT_EQ(test::ObjcopyImage(FileOf({"S0030000FC", test::MakeDataRecord(0xFFFFFFFC, 4, 0xF0),
                                         test::MakeDataRecord(0, 1, 0x55), "S70500000000FA"}))
                  .ToText(),
              "00000000 55\nFFFFFFFC F0F1F2F3\n");
}

const std::string kOverlappingFile = FileOf({"S0030000FC", test::MakeDataRecord(0x102, 2, 0xEE),
                                             test::MakeDataRecord(0x100, 4), "S70500000000FA"});

TEST(ObjcopyImageTest, RecordsThatOverlapFailTheTest) {
    EXPECT_NONFATAL_FAILURE(test::ObjcopyImage(kOverlappingFile), "overlap");
}

// A list builder that loses a data record, and keeps its count records in step with what it
// sends, uploads without a single refusal: every check the module makes passes. An
// expectation made from the same list, as the end-to-end tests once made theirs, agrees
// with the module's image; only an expectation read from the file on its own shows the loss.
TEST(PlantedListFaultTest,
     ADroppedDataRecordUploadsCleanlyAndIsCaughtOnlyByObjcopysImageOfTheFile) {
    const std::string text = test::MakeFirmwareText(5); // 16 bytes a record from address 0
    UploadRecords built;
    ASSERT_TRUE(BuildRecordList(text, built));
    ASSERT_EQ(built.GetSize(), 1u + 5 + 2); // header, data, count, end

    // The planted fault, in a copy of the builder's list: the third data record (0x20..0x2F)
    // is gone, and the count record counts the four that are left.
    std::vector<std::string_view> faulty(built.begin(), built.end());
    ASSERT_EQ(faulty[3], test::MakeDataRecord(0x20, 16, 2));
    faulty.erase(faulty.begin() + 3);
    const std::string count = test::MakeCountText(4);
    ASSERT_TRUE(faulty[faulty.size() - 2].starts_with("S5"));
    faulty[faulty.size() - 2] = count;

    modulesim::UdpModuleConfig config;
    config.module.flashDelayMs = 100;
    modulesim::UdpModule module(config);
    std::string error;
    ASSERT_TRUE(module.Start(error)) << error;
    NetworkSettings settings;
    settings.localPort = test::FreeUdpPort();
    settings.remotePort = module.GetPort();
    for (std::size_t i = 0; i < faulty.size(); ++i)
        ASSERT_EQ(SendRecord(faulty[i], "127.0.0.1", settings, 1000), REPLY_ACK)
            << "record #" << i << ": " << faulty[i];
    ASSERT_EQ(WaitFlashResult("127.0.0.1", settings, 2000), REPLY_ACK);
    const modulesim::ModuleImage flashed = module.GetFlashedImage();

    // The module holds the file's data but the 16 bytes of the record that was dropped.
    modulesim::ModuleImage withoutThird;
    for (const std::uint32_t record : {0u, 1u, 3u, 4u}) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t j = 0; j < 16; ++j)
            bytes.push_back(static_cast<std::uint8_t>(record + j));
        withoutThird.Write(16 * record, bytes);
    }
    EXPECT_EQ(flashed.ToText(), withoutThird.ToText());

    // The expectation made from the list that was sent, as the tests once made theirs,
    // agrees: the loss goes unseen.
    EXPECT_EQ(flashed.ToText(), modulesim::ModuleImage::OfRecords(faulty).ToText());

    // objcopy's image of the file, which the tests compare with now, does not; it is what
    // the builder's intact list would have left.
    const modulesim::ModuleImage expected = test::ObjcopyImage(text);
    EXPECT_NE(flashed.ToText(), expected.ToText());
    const std::vector<std::string_view> intact(built.begin(), built.end());
    EXPECT_EQ(expected.ToText(), modulesim::ModuleImage::OfRecords(intact).ToText());
}

} // namespace
} // namespace quelvar

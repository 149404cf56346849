// The network link on the protocol's own port 11 at both ends, against the substitute
// module running in a network namespace of its own behind a veth pair, as a module on the
// bench would be reached.

#include "BackgroundProcess.h"
#include "NetworkNamespace.h"
#include "ProgressLog.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "firmware/RecordList.h"
#include "link/RecordSending.h"
#include "module-sim/ModuleImage.h"
#include "netlink/NetworkLink.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

constexpr const char* kHostAddress = "10.211.0.1";
constexpr const char* kModuleAddress = "10.211.0.2";

TEST(NetworkNamespaceUploadTest, WholeExchangeSequenceOnPortElevenAtBothEnds) {
    test::NetworkNamespace bench(kHostAddress, kModuleAddress);
    if (!bench.Ready())
        GTEST_SKIP() << "no network namespace for the module: " << bench.Problem();

    test::TempDir dir;
    const std::string imagePath = (dir.Path() / "image.txt").string();
    const test::BackgroundProcess module(
        {"ip", "netns", "exec", bench.Name(), QUELVAR_MODULE_SIM_PATH, "udp", "--address",
         "0.0.0.0", "--port", "11", "--flash-delay", "200", "--image", imagePath},
        (dir.Path() / "module.log").string());
    ASSERT_TRUE(module.WaitForLog("listening on", 5000)) << module.Log();

    const std::string text = test::MakeFirmwareText(300);
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(text, records));

    const NetworkSettings settings; // the protocol's ports and time-outs
    ASSERT_EQ(settings.localPort, 11);
    NetworkLink link(settings);
    test::ProgressLog host;
    host.address = kModuleAddress;
    // Each step's failure, in the user's words; nothing when the step succeeded.
    const auto report = [&module](const LinkResult& failed) {
        return failed ? failed->report.reasonLine + "\n" + module.Log() : std::string();
    };
    EXPECT_EQ(report(link.FindModule(host)), "");
    EXPECT_EQ(report(link.Erase(host, records[0])), "");
    records.RemoveAt(0);
    EXPECT_EQ(report(SendFirmware(link, host, records).failed), "");
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "range " + std::to_string(300u + 2));
    EXPECT_EQ(report(link.WaitFlashResult(host)), "");

    // The module flashed exactly the file's data.
    modulesim::ModuleImage expected;
    for (std::uint32_t i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t k = 0; k < 16; ++k)
            bytes.push_back(static_cast<std::uint8_t>(i + k));
        expected.Write(i * 16, bytes);
    }
    EXPECT_EQ(test::ReadWholeFile(imagePath), expected.ToText());
}

} // namespace
} // namespace quelvar

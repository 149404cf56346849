// Serial uploads on two ports at the same time, in one process: each run has its own
// link, with its own port claims and descriptors, so neither sees the other's line.

#include "FastSettings.h"
#include "ObjcopyImage.h"
#include "RecordingHost.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "UploadTraces.h"
#include "module-sim/SerialModule.h"
#include "seriallink/SerialLink.h"
#include "upload/UploadSequence.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quelvar {
namespace {

constexpr std::size_t kLines = 2;
constexpr std::size_t kDataRecords = 40;

TEST(SideBySideUploadTest, TwoSerialLinksOnTwoPortsLoadBothModulesAtOnce) {
    const test::TempDir dir;
    const std::string text = test::MakeFirmwareText(kDataRecords);
    const std::string path = dir.WriteFile("app.S19", text);

    std::array<std::unique_ptr<modulesim::SerialModule>, kLines> modules;
    std::array<test::RecordingHost, kLines> hosts;
    std::array<std::unique_ptr<SerialLink>, kLines> links;
    for (std::size_t i = 0; i < kLines; ++i) {
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 5;
        config.module.flashDelayMs = test::kModuleFlashDelayMs;
        modules[i] = std::make_unique<modulesim::SerialModule>(config);
        std::string error;
        ASSERT_TRUE(modules[i]->Start(error)) << error;
        // Both runs name COM1; each link resolves it to its own line.
        SerialSettings settings = test::FastSerialSettings(2000, test::kAnsweredStepTimeoutMs);
        settings.eraseTimeoutMs = settings.recordTimeoutMs = test::kAnsweredStepTimeoutMs;
        settings.resolveComPort = [device = modules[i]->GetSlavePath()](int number) {
            return number == 1 ? device : std::string();
        };
        links[i] = std::make_unique<SerialLink>(settings);
        hosts[i].path = path;
    }

    // Each run waits at the start line until both are there, so that their records
    // interleave on the two lines.
    std::atomic<std::size_t> ready{0};
    std::array<std::thread, kLines> runs;
    for (std::size_t i = 0; i < kLines; ++i) {
        runs[i] = std::thread([&, i] {
            ++ready;
            while (ready.load() < kLines)
                std::this_thread::yield();
            UploadProc(hosts[i], hosts[i].Logger(), *links[i]);
        });
    }
    for (std::thread& run : runs)
        run.join();

    const modulesim::ModuleImage expected = test::ObjcopyImage(text);
    for (std::size_t i = 0; i < kLines; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(hosts[i].LastResult(), 0) << hosts[i].PanelText();
        EXPECT_EQ(hosts[i].Trace(), test::SuccessfulRunTrace(test::Link::Serial, kDataRecords + 2));
        EXPECT_TRUE(modules[i]->IsHookAnswered());
        EXPECT_EQ(modules[i]->GetRequestCount(), kDataRecords + 3)
            << "the header, the data, the count and the end record, nothing of the other run";
        EXPECT_EQ(modules[i]->GetFlashedImage(), expected);
    }
}

} // namespace
} // namespace quelvar

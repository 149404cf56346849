// Many whole serial uploads in a row, each against a freshly started module: the port is
// opened and closed for every step and record, and no byte may be lost at any of those
// moments (the hook's answer, written just before a close and followed by the next open
// microseconds later, is the one most at risk).

#include "FastSettings.h"
#include "ObjcopyImage.h"
#include "RecordingHost.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "module-sim/SerialModule.h"
#include "upload/FailureHints.h"
#include "upload/SerialUpload.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

constexpr int kRuns = 250;

TEST(SerialUploadRepeatTest, EveryRunSucceedsAndTheModuleSeesEveryByte) {
    const std::string text = test::MakeFirmwareText(3);
    const test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", text);
    const modulesim::ModuleImage expected = test::ObjcopyImage(text);
    SerialSettings settings = test::FastSerialSettings(1000, 2000);
    settings.eraseTimeoutMs = settings.recordTimeoutMs = test::kAnsweredStepTimeoutMs;
    constexpr std::size_t kFrames = 6; // header, three data records, count, end

    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 5;
        config.module.flashDelayMs = test::kModuleFlashDelayMs;
        config.keepRequestLog = false;
        modulesim::SerialModule module(config);
        std::string error;
        ASSERT_TRUE(module.Start(error)) << error;
        settings.resolveComPort = [device = module.GetSlavePath()](int) { return device; };

        test::RecordingHost host;
        host.path = path;
        SerialUploadProc(host, host.Logger(), settings);
        const int result = host.LastResult();
        const bool hooked = module.IsHookAnswered();
        const bool allFrames = module.GetRequestCount() == kFrames;
        const bool image = module.GetFlashedImage() == expected;
        if (result != 0 || !hooked || !allFrames || !image) {
            ++failures;
            ADD_FAILURE() << "run " << run << ": result " << result << ", hook answer "
                          << (hooked ? "seen" : "lost") << ", frames " << module.GetRequestCount()
                          << " of " << kFrames << ", image " << (image ? "whole" : "wrong") << "\n"
                          << host.PanelText() << FailureHint(host.Outcomes().back(), {});
        }
    }
    EXPECT_EQ(failures, 0) << "of " << kRuns << " runs";
}

} // namespace
} // namespace quelvar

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRuns = 250;

// What the module did in one run and when the loader went to read the flash report, each
// line with the milliseconds since the run began: what a failed run is judged by. The
// report is sent once, the flash delay after the end record, and only a loader that has
// the port open again by then reads it (the open discards what came before, as on a real
// line), so the log also tells how much of that delay the loader took.
class RunLog {
public:
    void Add(const std::string& line) {
        const auto now = Clock::now();
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(std::to_string(Millis(now - m_start)) + " ms " + line);
        if (line.starts_with("   flashing:"))
            m_flashing = now;
        if (line.starts_with("(loader)") && m_flashing)
            m_reopenAfter = now - *m_flashing;
    }

    std::string Text() const {
        const std::lock_guard lock(m_mutex);
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        return text;
    }

    // From the module's flash start to the loader's going to read the report.
    std::optional<Clock::duration> ReopenAfterFlashing() const {
        const std::lock_guard lock(m_mutex);
        return m_reopenAfter;
    }

    static long long Millis(Clock::duration duration) {
        return std::chrono::duration_cast<milliseconds>(duration).count();
    }

private:
    const Clock::time_point m_start = Clock::now();
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::optional<Clock::time_point> m_flashing;
    std::optional<Clock::duration> m_reopenAfter;
};

TEST(SerialUploadRepeatTest, EveryRunSucceedsAndTheModuleSeesEveryByte) {
    const std::string text = test::MakeFirmwareText(3);
    const test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", text);
    const modulesim::ModuleImage expected = test::ObjcopyImage(text);
    // Every step is answered, the hook within its interval: generous time-outs cost nothing.
    SerialSettings settings = test::FastSerialSettings(test::kAnsweredStepTimeoutMs, 2000);
    settings.eraseTimeoutMs = settings.recordTimeoutMs = test::kAnsweredStepTimeoutMs;
    constexpr std::size_t kFrames = 6; // header, three data records, count, end

    int failures = 0;
    Clock::duration slowestReopen{};
    for (int run = 0; run < kRuns; ++run) {
        RunLog log;
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 5;
        config.module.flashDelayMs = test::kModuleFlashDelayMs;
        config.keepRequestLog = false;
        config.onEvent = [&log](const std::string& line) { log.Add(line); };
        modulesim::SerialModule module(config);
        std::string error;
        ASSERT_TRUE(module.Start(error)) << error;
        settings.resolveComPort = [device = module.GetSlavePath()](int) { return device; };

        test::RecordingHost host;
        host.path = path;
        host.onStatus["Flash firmware..."] = [&log] {
            log.Add("(loader) opens the port again for the flash report");
        };
        SerialUploadProc(host, host.Logger(), settings);
        const int result = host.LastResult();
        const bool hooked = module.IsHookAnswered();
        const bool allFrames = module.GetRequestCount() == kFrames;
        const bool image = module.GetFlashedImage() == expected;
        if (const auto reopen = log.ReopenAfterFlashing())
            slowestReopen = std::max(slowestReopen, *reopen);
        if (result != 0 || !hooked || !allFrames || !image) {
            ++failures;
            ADD_FAILURE() << "run " << run << ": result " << result << ", hook answer "
                          << (hooked ? "seen" : "lost") << ", frames " << module.GetRequestCount()
                          << " of " << kFrames << ", image " << (image ? "whole" : "wrong")
                          << ", flash reports sent " << module.GetFlashReportCount() << "\n"
                          << host.PanelText() << FailureHint(host.Outcomes().back(), {})
                          << "\nThe module's events:\n"
                          << log.Text();
        }
    }
    EXPECT_EQ(failures, 0) << "of " << kRuns << " runs";
    // How near the machine came to the one fixed window of these runs.
    std::printf("[ repeat   ] %d runs: the loader went to read the flash report at most %lld ms "
                "after the module began flashing (the report comes after %u ms)\n",
                kRuns, RunLog::Millis(slowestReopen), test::kModuleFlashDelayMs);
}

} // namespace
} // namespace quelvar

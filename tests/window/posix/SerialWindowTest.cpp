// The serial mode through the window logic, against the substitute module on a
// pseudo-terminal that a COM name stands for.

#include "FastSettings.h"
#include "PtyPeer.h"
#include "RunFirmware.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "module-sim/SerialModule.h"

#include <gtest/gtest.h>

namespace quelvar::test {
namespace {

using Lines = std::vector<std::string>;
using SerialWindowTest = WindowFixture;

// comPortIndex counts from 0 while COM names count from 1, so index 4 stands for COM5, the one
// port the resolver knows here; 5 and 19 give COM6 and COM20, which have no device.
TEST_F(SerialWindowTest, TheComPortToolTipNamesTheDeviceOfTheSelectedPort) {
    SerialSettings serial;
    serial.resolveComPort = OnlyComPort(5, "/dev/ttyUSB7");
    Open(LoopbackNetwork(9, 300, 300), serial);
    // Checked before any selection: opening alone must already fill the tip, here for COM1.
    EXPECT_EQ(view.comPortToolTip, "COM1: no serial port stands for it here") << "at set-up";
    const struct {
        int index;
        std::string tip;
    } rows[] = {
        {4, "COM5 is /dev/ttyUSB7"},
        {5, "COM6: no serial port stands for it here"},
        {19, "COM20: no serial port stands for it here"},
    };
    for (const auto& row : rows) {
        view.comPortIndex = row.index;
        logic->OnComPortChanged();
        // The tip is compared twice, as the change handler leaves it in the view and as the logic
        // returns it when asked.
        EXPECT_EQ(view.comPortToolTip, row.tip);
        EXPECT_EQ(logic->ComPortToolTip(), row.tip);
    }
}

TEST_F(SerialWindowTest, TheSerialModeRunsOverTheSelectedComPort) {
    modulesim::SerialModuleConfig config;
    config.hookIntervalMs = 20;
    config.module.flashDelayMs = kModuleFlashDelayMs;
    modulesim::SerialModule module(config);
    std::string error;
    ASSERT_TRUE(module.Start(error)) << error;
    SerialSettings serial = FastSerialSettings(kAnsweredStepTimeoutMs, kAnsweredStepTimeoutMs);
    serial.eraseTimeoutMs = serial.recordTimeoutMs = kAnsweredStepTimeoutMs;
    // COM3 leads to the module's pseudo-terminal; index 2, chosen below, is the same port counted
    // from 0.
    serial.resolveComPort = OnlyComPort(3, module.GetSlavePath());
    Open(LoopbackNetwork(9, 300, 300), serial);
    TempDir dir;
    view.filePath = dir.WriteFile("app.S19", RunFirmwareText());
    view.modeIndex = kSerialMode;
    logic->OnCbnSelchangeMode();
    view.comPortIndex = 2;
    // Drops what set-up and the mode change recorded, so that the first status checked below
    // belongs to the run.
    view.calls.clear();

    logic->OnBnClickedUpload();
    ASSERT_TRUE(ServeUntilTheRunEnds());

    EXPECT_EQ(module.GetFlashedImage(), RunFirmwareImage());
    EXPECT_EQ(view.CallsOf("box "), Lines{"information \"Success\" \"Firmware loading succeed\""});
    const Lines statuses = view.CallsOf("status ");
    // Ends the test here when no status came, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "Wait for bootloader hook...");
    EXPECT_EQ(statuses.back(), "Firmware loaded...");
    const Lines log = view.LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "Bootloader hook -> OK");
    EXPECT_TRUE(view.AllInputsEnabled());
}

} // namespace
} // namespace quelvar::test

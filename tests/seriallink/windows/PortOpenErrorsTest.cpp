// What a COM port's failed open means on Windows. The port is opened without sharing, so a
// port that another program holds is refused by CreateFile itself; Wine does not enforce
// the sharing mode (a second open succeeds there), so the refusal is proven here through
// the errors Windows gives for it.

#include "seriallink/ComPortNames.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortCom.h"
#include "seriallink/SerialDevice.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quelvar {
namespace {

// The cause of a failed open of COM5 whose CreateFile gave `error`.
LinkCause CauseOfOpenError(DWORD error) {
    ComPortRun run;
    PortOpenFailure failure;
    EXPECT_EQ(run.Claim(4, failure), "\\\\.\\COM5");
    failure.error = static_cast<int>(error);
    run.OpenFailed(4, failure);
    return OpenFailureCause(failure);
}

TEST(PortOpenErrorsTest, APortHeldByAnotherProgramIsInUseAndAMissingOneIsNoDevice) {
    const struct {
        DWORD error;
        CauseKind kind;
    } rows[] = {
        {ERROR_ACCESS_DENIED, CauseKind::PortInUse}, // opened without sharing by another
        {ERROR_SHARING_VIOLATION, CauseKind::PortInUse},
        {ERROR_BUSY, CauseKind::PortInUse},
        {ERROR_FILE_NOT_FOUND, CauseKind::NoDevice}, // no device stands for the name
        {ERROR_PATH_NOT_FOUND, CauseKind::NoDevice},
        {ERROR_DEVICE_NOT_CONNECTED, CauseKind::NoDevice},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        const LinkCause cause = CauseOfOpenError(row.error);
        EXPECT_EQ(cause.kind, row.kind);
        EXPECT_EQ(cause.error, static_cast<int>(row.error));
        EXPECT_EQ(cause.call, "open");
        EXPECT_EQ(cause.device, "\\\\.\\COM5");
        EXPECT_EQ(cause.holder, "") << "Windows does not tell who holds a port";
        EXPECT_EQ(cause.lockFile, "");
    }
    // Any other refusal means what it means for any other call.
    EXPECT_EQ(CauseOfOpenError(ERROR_INVALID_FUNCTION).kind,
              SystemCause(ERROR_INVALID_FUNCTION, "open").kind);
}

TEST(PortOpenErrorsTest, AComNameThatNoDeviceStandsForFailsToOpenAsNoDevice) {
    ComPortRun run;
    CPortCom port(run);
    EXPECT_FALSE(port.Open(249, 100)); // COM250: no machine of ours has one
    EXPECT_EQ(port.Failure().kind, CauseKind::NoDevice);
    EXPECT_EQ(port.Failure().device, "\\\\.\\COM250");
    EXPECT_FALSE(port.WriteByte(0x06)) << "a port that did not open takes nothing";
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte));
    EXPECT_EQ(port.Failure().kind, CauseKind::NoDevice) << "the open's cause stays";
}

TEST(PortOpenErrorsTest, WhatAPortThatWasOpenReportsOnceItsDeviceIsGone) {
    // USB serial adapters unplugged with the port open, and Wine's line that hung up.
    for (const DWORD error :
         {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE,
          ERROR_OPERATION_ABORTED, ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_REMOVED})
        EXPECT_TRUE(DeviceGoneError(static_cast<int>(error))) << error;
    for (const DWORD error : {ERROR_INVALID_PARAMETER, ERROR_INVALID_HANDLE, ERROR_IO_PENDING})
        EXPECT_FALSE(DeviceGoneError(static_cast<int>(error))) << error;
}

} // namespace
} // namespace quelvar

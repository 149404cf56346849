// COM names on Windows are the system's own, and the port listing reads what Windows
// records of its ports.

#include "seriallink/ComPortNames.h"
#include "seriallink/windows/PresentComPorts.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

// Numbers are one-based and 0 resolves to an empty string. The `\\.\` prefix matters from COM10
// on, since CreateFile takes only COM1 to COM9 as plain names.
TEST(ComPortNamesWindowsTest, ComNIsTheDeviceComNAlsoFromTenOn) {
    EXPECT_EQ(ResolveComPort(1), "\\\\.\\COM1");
    EXPECT_EQ(ResolveComPort(10), "\\\\.\\COM10");
    EXPECT_EQ(ResolveComPort(kComPortCount), "\\\\.\\COM20");
    EXPECT_EQ(ResolveComPort(0), "");
}

TEST(ComPortNamesWindowsTest, PortNamesAndUsbIdsAsTheDeviceManagerRecordsThem) {
    EXPECT_EQ(ComPortNumber(L"COM3"), 3);
    EXPECT_EQ(ComPortNumber(L"com12"), 12);
    EXPECT_EQ(ComPortNumber(L"COM256"), 256);
    // 0 stands for "not a COM port": digits must follow the prefix and run to the end, so COM1a
    // gives 0, not 1.
    for (const wchar_t* other : {L"LPT1", L"COM", L"COMX", L"COM1a", L"XCOM1", L""})
        EXPECT_EQ(ComPortNumber(other), 0) << other;

    const struct {
        const wchar_t* hardwareId;
        bool usb;
        unsigned vendor;
        unsigned product;
    } rows[] = {
        {L"USB\\VID_0403&PID_6001&REV_0600", true, 0x0403, 0x6001},
        {L"usb\\vid_1a86&pid_7523", true, 0x1a86, 0x7523},
        {L"FTDIBUS\\COMPORT&VID_0403&PID_6015", true, 0x0403, 0x6015},
        {L"ACPI\\PNP0501", false, 0, 0},
        {L"USB\\VID_04&PID_6001", false, 0, 0},
        {L"", false, 0, 0},
    };
    for (const auto& row : rows) {
        // The ids are read as hexadecimal in either letter case, so `vid_1a86` gives 0x1a86, while
        // the two-digit `VID_04` gives no ids at all.
        const std::optional<UsbIds> ids = UsbIdsOf(row.hardwareId);
        // A mismatch ends the test here, so later rows go unchecked.
        ASSERT_EQ(ids.has_value(), row.usb) << row.hardwareId;
        if (ids) {
            EXPECT_EQ(ids->vendor, row.vendor);
            EXPECT_EQ(ids->product, row.product);
        }
    }
}

} // namespace
} // namespace quelvar

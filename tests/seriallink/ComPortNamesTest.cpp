/*
 * Checks how zero-based indexes become COM names and how one-based COM numbers become device
 * paths. Resolving prefers the environment variable of that number and otherwise takes the port at
 * that position in the list of ports present. The expected values come from the ports of the
 * machine running the tests, so they also hold where there are none.
 */
#include "seriallink/ComPortNames.h"

#include "ScopedEnv.h"
#include "seriallink/posix/SerialPortList.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(ComPortNamesTest, IndexZeroIsCom1AndIndexNineIsCom10) {
    EXPECT_EQ(ComPortName(0), "COM1");
    EXPECT_EQ(ComPortName(9), "COM10");
    EXPECT_EQ(ComPortName(kComPortCount - 1), "COM20");
}

TEST(ComPortNamesTest, AnEnvironmentVariablePinsAPortOtherwiseThePortsPresentNumberIt) {
    const std::vector<SerialPortInfo> present = ListSerialPorts();
    for (int number = 1; number <= kComPortCount; ++number) {
        const std::size_t position = static_cast<std::size_t>(number) - 1;
        // Position is number - 1, and a number past the end of the list gives an empty string:
        // with two ports, COM3 looks at position 2.
        EXPECT_EQ(ResolveComPort(number), position < present.size() ? present[position].path : "")
            << number;
    }
    {
        const test::ScopedEnv pinned(ComPortVariable(7), "/dev/pts/quelvar-test");
        EXPECT_EQ(ResolveComPort(7), "/dev/pts/quelvar-test");
        EXPECT_EQ(ResolveComPort(17), present.size() >= 17 ? present[16].path : "");
    }
    EXPECT_EQ(ResolveComPort(7), present.size() >= 7 ? present[6].path : "");
}

TEST(ComPortNamesTest, PortsAreNumberedByFamilyThenNumber) {
    const std::vector<SerialPortInfo> present = ListSerialPorts();
    const auto family = [](const std::string& path) {
        if (path.starts_with("/dev/ttyS"))
            return 0;
        if (path.starts_with("/dev/ttyUSB"))
            return 1;
        if (path.starts_with("/dev/ttyACM"))
            return 2;
        return 3;
    };
    for (std::size_t i = 1; i < present.size(); ++i) {
        const std::string& a = present[i - 1].path;
        const std::string& b = present[i].path;
        ASSERT_LE(family(a), family(b)) << a << " before " << b;
        // Text order matches number order only at equal length: "/dev/ttyS10" sorts before
        // "/dev/ttyS9" as text.
        if (family(a) == family(b) && family(a) < 3 && a.size() == b.size()) {
            EXPECT_LT(a, b);
        }
    }
}

} // namespace
} // namespace quelvar

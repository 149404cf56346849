// The COM port on a real pseudo-terminal.

#include "seriallink/PortCom.h"

#include "ChildProcess.h"
#include "PtyPeer.h"
#include "ScopedEnv.h"
#include "seriallink/ComPortNames.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/posix/SerialPortList.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PortComTest : public testing::Test {
protected:
    test::PtyPeer m_line;
    // Must stay below m_line: its initializer asks the line for its path, and members are
    // initialized in the order of declaration.
    ComPortRun m_run{test::OnlyComPort(1, m_line.SlavePath())};
};

TEST_F(PortComTest, BytesThatArrivedBeforeOpenAreNeverRead) {
    m_line.Write("\x07\x07noise");
    CPortCom port(m_run);
    ASSERT_TRUE(port.Open(0, 100));
    EXPECT_TRUE(m_line.WaitUntilOpened(1s)) << "the line is open";
    std::uint8_t byte = 0;
    // The bytes written before the open were discarded, so this read runs into its 100 ms
    // time-out.
    EXPECT_FALSE(port.ReadByte(byte));

    m_line.Write("\x06");
    ASSERT_TRUE(port.ReadByte(byte));
    EXPECT_EQ(byte, 0x06);
    port.Close();
    CPortCom next(m_run);
    EXPECT_TRUE(next.Open(0, 100)) << "closed: the port is free for the next opener";
}

TEST_F(PortComTest, WritesReachTheLineUpToTheFirstZeroByte) {
    CPortCom port(m_run);
    ASSERT_TRUE(port.Open(0, 100));
    EXPECT_TRUE(port.WriteByte(0x02));
    // The length is given because a literal alone would end at its zero byte: 10 characters, the
    // zero and "tail" make 15. Ten of them reach the line.
    EXPECT_TRUE(port.WriteString(std::string("S0030000FC\0tail", 15)));
    EXPECT_TRUE(port.WriteByte(0x03));
    EXPECT_EQ(m_line.Read(1000ms), "\x02S0030000FC\x03");
    port.Close();
}

TEST_F(PortComTest, ASilentLineEndsTheReadAfterTheTimeOutPlusOneMillisecond) {
    CPortCom port(m_run);
    ASSERT_TRUE(port.Open(0, 150));
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port.ReadByte(byte));
    const auto elapsed = Clock::now() - start;
    // The time-out is 150 ms, so 151 ms must have passed. The upper bound is loose to allow for a
    // busy machine.
    EXPECT_GE(elapsed, 151ms);
    EXPECT_LT(elapsed, 1s);
    port.Close();
}

TEST_F(PortComTest, ADeviceThatVanishesEndsTheReadAtOnce) {
    CPortCom port(m_run);
    // The time-out is far above the one second allowed below, so a prompt return can't be the
    // time-out running down; it has to come from the device going away after 50 ms.
    ASSERT_TRUE(port.Open(0, 5000));
    std::thread unplug([&] {
        std::this_thread::sleep_for(50ms);
        m_line.Vanish();
    });
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port.ReadByte(byte));
    EXPECT_LT(Clock::now() - start, 1s);
    unplug.join();
    port.Close();
}

TEST_F(PortComTest, APortThatAnotherProgramLockedCannotBeOpened) {
    // A flock belongs to the open file description, not to the process, so a second descriptor
    // opened here conflicts with the port's own lock just as another program's would. O_NOCTTY
    // keeps the terminal from becoming the controlling terminal of the test.
    const int holder = ::open(m_line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    CPortCom port(m_run);
    EXPECT_FALSE(port.Open(0, 100));
    EXPECT_FALSE(port.WriteByte(0x06)) << "a port that did not open takes nothing";
    EXPECT_EQ(port.OpenFailure().error, EBUSY);
    ::close(holder);
    EXPECT_TRUE(port.Open(0, 100)) << "free again once the other program let go";
    port.Close();
}

TEST_F(PortComTest, ANameThatStandsForNoDeviceFailsToOpen) {
    CPortCom port(m_run);
    // Index 1 is COM2, which the fixture's resolver maps to nothing.
    EXPECT_FALSE(port.Open(1, 100));
    EXPECT_EQ(port.OpenFailure().error, ENOENT);
    EXPECT_FALSE(port.WriteByte(0x06)) << "a port that did not open takes nothing";
}

// A run made without a resolver resolves the COM name as the program does: a port pinned
// in the environment.
TEST(PortComOutsideARunTest, OpensThePortPinnedInTheEnvironment) {
    test::PtyPeer line;
    // The variable is chosen by the one-based number 5, while Open below takes the zero-based
    // index 4; both mean COM5.
    const test::ScopedEnv pinned(ComPortVariable(5), line.SlavePath());
    ComPortRun run;
    CPortCom port(run);
    ASSERT_TRUE(port.Open(4, 100));
    EXPECT_EQ(port.OpenFailure().device, line.SlavePath());
    port.WriteByte(0x06);
    port.Close();
    EXPECT_EQ(line.Read(1000ms), "\x06");
}

// Root ignores exclusive mode, so other openers are played by an unprivileged user.
bool OpensAsNobody(const std::string& path) {
    // With sh -c, the argument after the script becomes $0, so the path needs no quoting into the
    // script text. The redirection opens it for reading and writing, and a failed open makes the
    // shell exit with a non-zero code.
    return test::RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "/bin/sh", "-c", "exec 3<>\"$0\"", path})
               .exitCode == 0;
}

TEST_F(PortComTest, ExclusiveWhileOpenAndFreeForTheNextOpenerAfterClose) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to play an unprivileged opener";
    // Opens the permission bits to everyone, so that a refusal further down can come from
    // exclusive mode and not from file permissions. The probe is tried once before the port opens
    // for the same reason.
    ASSERT_EQ(::chmod(m_line.SlavePath().c_str(), 0666), 0);
    ASSERT_TRUE(OpensAsNobody(m_line.SlavePath())) << "the probe itself must work";

    CPortCom port(m_run);
    ASSERT_TRUE(port.Open(0, 100));
    EXPECT_FALSE(OpensAsNobody(m_line.SlavePath()));
    port.Close();
    EXPECT_TRUE(OpensAsNobody(m_line.SlavePath()));
}

} // namespace
} // namespace quelvar

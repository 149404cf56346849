// Who else uses a serial port: programs that have it open without any lock, lock files of
// terminal programs (live, stale, unreadable), our own lock file, and the device a COM
// name stands for during one run.

#include "BackgroundProcess.h"
#include "LockFiles.h"
#include "PtyPeer.h"
#include "TempDir.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortCom.h"
#include "seriallink/PortUse.h"
#include "seriallink/posix/UucpLock.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A process id that no process has any more.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class PortClaimTest : public testing::Test {
protected:
    void SetUp() override {
        struct stat directory {};
        if (::stat(kUucpLockDirectory, &directory) != 0 || ::access(kUucpLockDirectory, W_OK) != 0)
            GTEST_SKIP() << kUucpLockDirectory << " cannot be written here";
    }

    // A program that holds the line open, with no lock of any kind.
    std::unique_ptr<test::BackgroundProcess> HoldOpen(const std::string& path) {
        auto holder = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec 3<>\"$0\"; exec sleep 60", path},
            (m_dir.Path() / "holder.log").string());
        EXPECT_TRUE(holder->WaitForCommand("sleep", 5000)) << holder->Log();
        return holder;
    }

    // COM1 is the line.
    ComPortResolver Com1() const { return test::OnlyComPort(1, m_line.SlavePath()); }

    test::TempDir m_dir;
    test::PtyPeer m_line;
};

TEST_F(PortClaimTest, AProgramThatHasThePortOpenWithoutAnyLockIsRefusedUntilItGoes) {
    auto holder = HoldOpen(m_line.SlavePath());
    std::optional<ComPortRun> run(std::in_place, Com1());
    std::optional<CPortCom> port(std::in_place, *run);
    EXPECT_FALSE(port->Open(0, 100));
    const PortOpenFailure& failure = port->OpenFailure();
    EXPECT_EQ(failure.error, EBUSY);
    EXPECT_EQ(failure.device, m_line.SlavePath());
    ASSERT_TRUE(failure.holder.has_value());
    EXPECT_EQ(failure.holder->pid, holder->Pid());
    EXPECT_EQ(failure.holder->command, "sleep");
    EXPECT_EQ(failure.holder->lockFile, "");
    EXPECT_EQ(::access(test::LockFilePath(m_line.SlavePath()).c_str(), F_OK), -1)
        << "a refused open leaves no lock file behind";

    holder.reset(); // the program ends
    port.reset();
    run.emplace(Com1());
    port.emplace(*run);
    ASSERT_TRUE(port->Open(0, 100)) << "free again once the holder is gone";
    EXPECT_EQ(port->OpenFailure().error, 0);
    port->Close();
}

TEST_F(PortClaimTest, LockFilesOfOtherProgramsCountWhileTheirProcessLives) {
    test::BackgroundProcess sleeper({"/bin/sleep", "60"}, (m_dir.Path() / "sleep.log").string());
    ASSERT_TRUE(sleeper.Running());
    // The device reached through a link, as a pinned port often is: a terminal program
    // may have locked it under either name.
    const std::string link = (m_dir.Path() / "ttyLINK").string();
    ASSERT_EQ(::symlink(m_line.SlavePath().c_str(), link.c_str()), 0);

    const struct {
        const char* name;
        std::string lockName; // the device path the lock file is named after
        std::string content;
        bool refused;
        pid_t holderPid;
    } rows[] = {
        {"live, real name", m_line.SlavePath(), test::LockFileText(sleeper.Pid()), true,
         sleeper.Pid()},
        {"live, link name", link, test::LockFileText(sleeper.Pid()), true, sleeper.Pid()},
        {"live, without the padding", m_line.SlavePath(), std::to_string(sleeper.Pid()) + "\n",
         true, sleeper.Pid()},
        {"names no process", m_line.SlavePath(), "", true, 0},
        {"stale", m_line.SlavePath(), test::LockFileText(DeadPid()), false, 0},
        {"stale, link name", link, test::LockFileText(DeadPid()), false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const test::PlantedLock lock(test::LockFilePath(row.lockName), row.content);
        std::optional<ComPortRun> run(std::in_place, test::OnlyComPort(2, link));
        std::optional<CPortCom> port(std::in_place, *run);
        const bool opened = port->Open(1, 100);
        EXPECT_EQ(opened, !row.refused);
        if (row.refused) {
            const PortOpenFailure& failure = port->OpenFailure();
            EXPECT_EQ(failure.error, EBUSY);
            ASSERT_TRUE(failure.holder.has_value());
            EXPECT_EQ(failure.holder->pid, row.holderPid);
            EXPECT_EQ(failure.holder->lockFile, test::LockFilePath(row.lockName));
            if (row.holderPid != 0) {
                EXPECT_EQ(failure.holder->command, "sleep");
            }
            EXPECT_EQ(ReadText(test::LockFilePath(row.lockName)), row.content)
                << "another's lock stays";
        } else {
            // The stale lock is gone, and ours is under the device's real name.
            EXPECT_EQ(ReadText(test::LockFilePath(m_line.SlavePath())),
                      test::LockFileText(::getpid()));
            if (row.lockName != m_line.SlavePath()) {
                EXPECT_EQ(::access(test::LockFilePath(row.lockName).c_str(), F_OK), -1);
            }
            port->Close();
        }
        port.reset();
        run.reset();
        EXPECT_NE(ReadText(test::LockFilePath(m_line.SlavePath())), test::LockFileText(::getpid()))
            << "our lock file goes with the run";
    }
}

TEST_F(PortClaimTest, ARunHoldsItsLockFileFromTheFirstOpenToItsEnd) {
    const std::string lock = test::LockFilePath(m_line.SlavePath());
    {
        ComPortRun run(Com1());
        EXPECT_EQ(::access(lock.c_str(), F_OK), -1) << "nothing before the first open";
        for (int step = 0; step < 3; ++step) {
            CPortCom port(run);
            ASSERT_TRUE(port.Open(0, 100));
            port.Close();
            EXPECT_EQ(ReadText(lock), test::LockFileText(::getpid())) << "between the opens too";
        }
        // Other programs see the run as the port's user.
        EXPECT_FALSE(UucpLock().FindHolder(m_line.SlavePath()).has_value())
            << "not a holder to this process itself";
    }
    EXPECT_EQ(::access(lock.c_str(), F_OK), -1) << "removed when the run ends";
}

TEST_F(PortClaimTest, PortUsersNameTheLockHolderAndTheOpenHolder) {
    test::PtyPeer other;
    test::PtyPeer unused;
    test::BackgroundProcess sleeper({"/bin/sleep", "60"}, (m_dir.Path() / "sleep.log").string());
    const test::PlantedLock lock(test::LockFilePath(other.SlavePath()),
                                 test::LockFileText(sleeper.Pid()));
    auto holder = HoldOpen(m_line.SlavePath());

    const std::vector<std::optional<PortHolder>> users =
        FindPortUsers({m_line.SlavePath(), other.SlavePath(), unused.SlavePath(), "/dev/null-x"});
    ASSERT_EQ(users.size(), 4u);
    ASSERT_TRUE(users[0].has_value());
    EXPECT_EQ(users[0]->pid, holder->Pid());
    ASSERT_TRUE(users[1].has_value());
    EXPECT_EQ(users[1]->pid, sleeper.Pid());
    EXPECT_EQ(DescribeHolder(*users[1]), "sleep (pid " + std::to_string(sleeper.Pid()) + ")");
    EXPECT_FALSE(users[2].has_value());
    EXPECT_FALSE(users[3].has_value());
}

TEST_F(PortClaimTest, AComNameIsOneDeviceForTheWholeRun) {
    test::PtyPeer plugged; // an adapter plugged in during the run takes over the name
    std::string com1 = m_line.SlavePath();
    const ComPortResolver resolver = [&com1](int number) {
        return number == 1 ? com1 : std::string();
    };
    std::uint8_t byte = 0;
    {
        ComPortRun run(resolver);
        CPortCom port(run);
        ASSERT_TRUE(port.Open(0, 100));
        port.Close();
        com1 = plugged.SlavePath();
        ASSERT_TRUE(port.Open(0, 100));
        EXPECT_EQ(port.OpenFailure().device, m_line.SlavePath());
        port.WriteByte(0x06);
        port.Close();
        EXPECT_TRUE(m_line.ReadByte(byte, 1s)) << "the run's device";
        EXPECT_FALSE(plugged.ReadByte(byte, 50ms)) << "not the device plugged in meanwhile";

        m_line.Vanish(); // unplugged: the run's next open fails, and does not move either
        EXPECT_FALSE(port.Open(0, 100));
        EXPECT_EQ(port.OpenFailure().device, m_line.SlavePath());
    }
    // The next run resolves the name again.
    ComPortRun next(resolver);
    CPortCom port(next);
    ASSERT_TRUE(port.Open(0, 100));
    port.WriteByte(0x06);
    port.Close();
    EXPECT_TRUE(plugged.ReadByte(byte, 1s));
}

// The name is a symbolic link, as udev names adapters by their serial number. The run's
// device goes away, and another device comes under the same name (a pseudo-terminal's
// number and an adapter's name are given again too): the run never opens that one.
TEST_F(PortClaimTest, ADeviceThatTakesTheNameOfTheRunsDeviceIsNeverOpened) {
    const std::string name = (m_dir.Path() / "usb-adapter-port0").string();
    ASSERT_EQ(::symlink(m_line.SlavePath().c_str(), name.c_str()), 0);
    ComPortRun run(test::OnlyComPort(1, name));
    CPortCom port(run);
    ASSERT_TRUE(port.Open(0, 100));
    port.Close();
    ASSERT_TRUE(port.Open(0, 100)) << "the same device opens again";
    port.Close();

    m_line.Vanish();
    test::PtyPeer other;
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::symlink(other.SlavePath().c_str(), name.c_str()), 0);
    EXPECT_FALSE(port.Open(0, 100));
    EXPECT_EQ(port.OpenFailure().error, ENODEV);
    EXPECT_EQ(port.OpenFailure().device, name);
    EXPECT_EQ(port.Failure().kind, CauseKind::NoDevice);
    EXPECT_FALSE(other.WaitUntilOpened(50ms)) << "the other device was opened";
}

// A pseudo-terminal's number is given again at once, and its node, made within the same
// tick of the clock, has the same inode number and time as the one that went away.
TEST_F(PortClaimTest, ADeviceGivenTheSameNumberAtOnceIsNeverOpened) {
    const std::string name = (m_dir.Path() / "usb-adapter-port1").string();
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        std::optional<test::PtyPeer> line(std::in_place);
        ::unlink(name.c_str());
        ASSERT_EQ(::symlink(line->SlavePath().c_str(), name.c_str()), 0);
        ComPortRun run(test::OnlyComPort(1, name));
        CPortCom port(run);
        ASSERT_TRUE(port.Open(0, 100));
        port.Close();

        line.reset();
        test::PtyPeer other;
        ASSERT_EQ(::unlink(name.c_str()), 0);
        ASSERT_EQ(::symlink(other.SlavePath().c_str(), name.c_str()), 0);
        EXPECT_FALSE(port.Open(0, 100));
        EXPECT_EQ(port.OpenFailure().error, ENODEV);
        EXPECT_FALSE(other.WaitUntilOpened(1ms)) << "the other device was opened";
    }
}

} // namespace
} // namespace quelvar

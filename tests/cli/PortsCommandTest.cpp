/*
 * Runs the ports command of quelvar-cli as a child process and checks its listing of COM names.
 * The names are pinned through QUELVAR_COMn variables set before the child starts, so the lines
 * checked do not depend on the machine's own ports. One test looks at a single pinned name; the
 * other pins three pseudo-terminals, one held open by another process, one with a lock file and
 * one left alone, and checks how each is marked.
 */
#include "BackgroundProcess.h"
#include "ChildProcess.h"
#include "LockFiles.h"
#include "PtyPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "seriallink/posix/UucpLock.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace quelvar {
namespace {

TEST(CliPortsTest, ListsEveryComNameThatStandsForADevicePinnedOrPresent) {
    test::ProcessResult result;
    {
        const test::ScopedEnv com5("QUELVAR_COM5", "/dev/quelvar-bench-port");
        result = test::RunProcess({QUELVAR_CLI_PATH, "ports"});
    }
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("COM5   /dev/quelvar-bench-port"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(set by QUELVAR_COM5)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("No serial port"), std::string::npos);
}

// The line of one COM name in the listing.
std::string LineOf(const std::string& out, const std::string& name) {
    // The space after the name keeps COM1 from matching COM10.
    const std::size_t start = out.find(name + " ");
    if (start == std::string::npos)
        return {};
    // With no line feed after the name, find gives npos and substr stops at the end of the text.
    return out.substr(start, out.find('\n', start) - start);
}

TEST(CliPortsTest, NamesTheProgramThatHoldsEachPort) {
    if (::access(kUucpLockDirectory, W_OK) != 0)
        GTEST_SKIP() << kUucpLockDirectory << " cannot be written here";
    const test::TempDir dir;
    test::PtyPeer open;   // a program has it open
    test::PtyPeer locked; // this test holds its lock file, as a terminal program would
    test::PtyPeer free;
    // The shell gets the path as $0, opens it on descriptor 3 and then becomes sleep, so the port
    // stays open under the pid that holder.Pid() gives.
    test::BackgroundProcess holder(
        {"/bin/sh", "-c", "exec 3<>\"$0\"; exec sleep 60", open.SlavePath()},
        (dir.Path() / "holder.log").string());
    ASSERT_TRUE(holder.WaitForCommand("sleep", 5000)) << holder.Log();
    const test::PlantedLock lock(test::LockFilePath(locked.SlavePath()),
                                 test::LockFileText(::getpid()));

    const test::ScopedEnv com7("QUELVAR_COM7", open.SlavePath());
    const test::ScopedEnv com8("QUELVAR_COM8", locked.SlavePath());
    const test::ScopedEnv com9("QUELVAR_COM9", free.SlavePath());
    const test::ProcessResult result = test::RunProcess({QUELVAR_CLI_PATH, "ports"});
    EXPECT_EQ(result.exitCode, 0);
    char com7Line[256];
    std::snprintf(
        com7Line, sizeof com7Line, "%-6s %-20s %s", "COM7", open.SlavePath().c_str(),
        ("(set by QUELVAR_COM7) [in use by sleep (pid " + std::to_string(holder.Pid()) + ")]")
            .c_str());
    EXPECT_EQ(LineOf(result.out, "COM7"), com7Line) << result.out;
    // The lock file holds this test's own pid, so the program named is cli_tests.
    EXPECT_NE(LineOf(result.out, "COM8")
                  .find("[in use by cli_tests (pid " + std::to_string(::getpid()) + ")]"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(LineOf(result.out, "COM9").find("in use"), std::string::npos) << result.out;
}

} // namespace
} // namespace quelvar

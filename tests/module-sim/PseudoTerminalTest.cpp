// The module's pseudo-terminal is never one that another program's lock file refuses to a
// loader: the number of a device that went away while another program had it is given
// again at once, and that program keeps its lock file until its own run ends.

#include "module-sim/PseudoTerminal.h"

#include "BackgroundProcess.h"
#include "LockFiles.h"
#include "ProcessUsage.h"
#include "TempDir.h"
#include "seriallink/posix/UucpLock.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quelvar::modulesim {
namespace {

TEST(PseudoTerminalTest, ANumberAnotherProgramHoldsALockOnIsPassedOver) {
    if (::access(kUucpLockDirectory, W_OK) != 0)
        GTEST_SKIP() << kUucpLockDirectory << " cannot be written here";
    const test::TempDir dir;
    const test::BackgroundProcess holder({"/bin/sleep", "60"}, (dir.Path() / "sleep.log").string());
    ASSERT_TRUE(holder.Running());

    const struct {
        const char* name;
        std::string content;
    } rows[] = {
        {"a live program's", test::LockFileText(holder.Pid())},
        {"one that names no process", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        PseudoTerminal gone;
        ASSERT_TRUE(gone.Open(error)) << error;
        const std::string lockedPath = gone.SlavePath();
        // Locked while the number is still ours, so that no other program's line gets it
        // and finds the lock; then the number is free again, and the lock file outlives it.
        const std::string lock = test::LockFilePath(lockedPath);
        const test::PlantedLock planted(lock, row.content);
        gone.Close();

        const std::size_t fdsBefore = test::OpenFdCount();
        {
            PseudoTerminal line;
            ASSERT_TRUE(line.Open(error)) << error;
            EXPECT_NE(line.SlavePath(), lockedPath);
            EXPECT_FALSE(UucpLock().FindHolder(line.SlavePath()).has_value());
            EXPECT_EQ(test::OpenFdCount(), fdsBefore + 2) << "the pairs passed over are closed";
        }
        std::ifstream file(lock);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), row.content)
            << "another's lock file stays";
    }
}

} // namespace
} // namespace quelvar::modulesim

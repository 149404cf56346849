#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quelvar {
namespace {

TEST(CliPortsTest, ListsEveryComNameThatStandsForADevicePinnedOrPresent) {
    ::setenv("QUELVAR_COM5", "/dev/quelvar-bench-port", 1);
    const test::ProcessResult result = test::RunProcess({QUELVAR_CLI_PATH, "ports"});
    ::unsetenv("QUELVAR_COM5");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("COM5   /dev/quelvar-bench-port"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(set by QUELVAR_COM5)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("No serial port"), std::string::npos);
}

} // namespace
} // namespace quelvar

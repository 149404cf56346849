// The window tests' program: the tests' own desktop and the common controls, then the tests,
// all on this thread, the windows' thread.
#include "TestDesktop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!quelvar::test::PrepareWindowThread("winui_tests"))
        return 1;
    return RUN_ALL_TESTS();
}

// The window tests' program: the tests' own desktop and the common controls, then the tests,
// all on this thread, the windows' thread.
#include "TestDesktop.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!quelvar::test::MakeTestDesktop()) {
        std::fprintf(stderr, "winui_tests: no desktop for the windows (is there a display?)\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}

#include "netlink/SocketLayer.h"
#include "winui/Application.h"

// clang-format off
#include <windows.h>
// clang-format on

// No command line of its own, no settings, no files: the window is the whole program.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return quelvar::RunApplication(quelvar::SocketLayerUsable);
}

#include "TestDesktop.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>

namespace quelvar::test {

namespace {

HDESK g_desktop = nullptr;
std::wstring g_name;

// Wine's list of virtual desktops and their sizes.
constexpr const wchar_t* kVirtualDesktops = L"Software\\Wine\\Explorer\\Desktops";
constexpr const wchar_t* kDesktopSize = L"1280x1024";

} // namespace

bool MakeTestDesktop() {
    // One name per program run: a desktop left behind by an earlier run, whose display has
    // gone, is never taken again.
    g_name = L"QuelvarTests" + std::to_wstring(::GetCurrentProcessId());
    // A virtual one: named in the list when Wine sets it up, at its first use. The name
    // leaves the list once the desktop is there, so that the prefix keeps none of them.
    HKEY desktops = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kVirtualDesktops, 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &desktops, nullptr) != ERROR_SUCCESS)
        return false;
    ::RegSetValueExW(desktops, g_name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(kDesktopSize),
                     static_cast<DWORD>((std::wcslen(kDesktopSize) + 1) * sizeof(wchar_t)));
    g_desktop = ::CreateDesktopW(g_name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    const bool entered =
        g_desktop != nullptr && ::SetThreadDesktop(g_desktop) && ::GetDesktopWindow() != nullptr;
    ::RegDeleteValueW(desktops, g_name.c_str());
    ::RegCloseKey(desktops);
    return entered;
}

void EnterTestDesktop() {
    if (g_desktop != nullptr)
        ::SetThreadDesktop(g_desktop);
}

const wchar_t* TestDesktopName() {
    return g_name.c_str();
}

bool PrepareWindowThread(const char* program) {
    if (!MakeTestDesktop()) {
        std::fprintf(stderr, "%s: no desktop for the windows (is there a display?)\n", program);
        return false;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    return true;
}

} // namespace quelvar::test

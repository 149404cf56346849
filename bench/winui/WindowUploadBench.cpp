// One whole serial upload through the Win32 window or through the console's host, against a
// module on the COM port given: from the click on Upload to the result box (the window), or
// from the start of the run to its result (the console). Prints the time in seconds and
// exits 0 when the upload succeeded. bench/compare-winui-window starts a fresh module for
// every run, runs this program under Wine on an X display, and prints the ratio.
//
//   bench_winui_upload window|console COM FIRMWARE

#include "TestDesktop.h"
#include "WindowDriver.h"
#include "cli/ConsoleHost.h"
#include "upload/SerialUpload.h"
#include "window/WindowControl.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the slowest upload this program is given; a run that takes longer has
// hung, and the benchmark fails rather than waits.
constexpr int kRunTimeoutMs = 10 * 60 * 1000;

// Notes when a dialog of this thread other than the main window is activated (the result
// box) and ends it with OK, as the user would. A hook of this thread alone: no other thread
// polls for the box and competes with the upload.
class ResultBoxHook {
public:
    explicit ResultBoxHook(HWND mainWindow) : m_mainWindow(mainWindow) {
        s_current = this;
        m_hook = ::SetWindowsHookExW(WH_CBT, &ResultBoxHook::Proc, nullptr, ::GetCurrentThreadId());
    }
    ~ResultBoxHook() {
        if (m_hook != nullptr)
            ::UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    ResultBoxHook(const ResultBoxHook&) = delete;
    ResultBoxHook& operator=(const ResultBoxHook&) = delete;

    bool Installed() const { return m_hook != nullptr; }
    std::optional<Clock::time_point> ShownAt() const { return m_shownAt; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && s_current != nullptr)
            s_current->Activated(reinterpret_cast<HWND>(wParam));
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Activated(HWND window) {
        if (m_shownAt || window == m_mainWindow)
            return;
        wchar_t className[32] = {};
        ::GetClassNameW(window, className, 32);
        if (std::wstring(className) != L"#32770")
            return;
        m_shownAt = Clock::now();
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    static ResultBoxHook* s_current;
    HWND m_mainWindow;
    HHOOK m_hook = nullptr;
    std::optional<Clock::time_point> m_shownAt;
};

ResultBoxHook* ResultBoxHook::s_current = nullptr;

// The program's serial settings but for the wait for the bootloader, which the module
// answers at once and needs not be long.
quelvar::SerialSettings BenchSettings() {
    quelvar::SerialSettings settings;
    settings.hookTimeoutMs = 2000;
    return settings;
}

std::optional<double> UploadThroughTheWindow(int com, const std::string& path) {
    using namespace quelvar;
    if (!test::MakeTestDesktop()) {
        std::fprintf(stderr, "bench_winui_upload: no desktop for the window (no display?)\n");
        return std::nullopt;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);

    CQuelvarDlg window(NetworkSettings(), BenchSettings());
    test::CreateAndShow(window);
    window.SetFilePathText(path);
    test::Choose(test::Item(window, IDC_MODE), kSerialMode);
    test::Choose(test::Item(window, IDC_COM_PORTS), com - 1);
    test::ServeFor(window, 100);

    const ResultBoxHook box(window.Handle());
    if (!box.Installed()) {
        std::fprintf(stderr, "bench_winui_upload: no hook for the result box\n");
        return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    test::Click(test::Item(window, IDC_UPLOAD));
    const bool ended = test::ServeUntil(
        window, [&] { return box.ShownAt().has_value() && !window.IsRunActive(); }, kRunTimeoutMs);
    const std::string status = test::Text(test::Item(window, IDC_STATUS));
    if (!ended || status != "Firmware loaded...") {
        std::fprintf(stderr, "bench_winui_upload: the upload through the window failed (%s)\n",
                     ended ? status.c_str() : "it did not end");
        return std::nullopt;
    }
    return std::chrono::duration<double>(*box.ShownAt() - start).count();
}

std::optional<double> UploadThroughTheConsole(int com, const std::string& path) {
    using namespace quelvar;
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen("NUL", "w"),
                                                                 &std::fclose);
    if (!out) {
        std::fprintf(stderr, "bench_winui_upload: NUL cannot be opened\n");
        return std::nullopt;
    }
    cli::ConsoleHost host({path, "", com - 1}, out.get(), nullptr);
    const Clock::time_point start = Clock::now();
    SerialUploadProc(host, host.Logger(), BenchSettings());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!host.Outcome() || !host.Outcome()->succeeded) {
        std::fprintf(stderr, "bench_winui_upload: the upload through the console failed\n");
        return std::nullopt;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const std::string front = argc == 4 ? argv[1] : "";
    const int com = argc == 4 ? std::atoi(argv[2]) : 0;
    if ((front != "window" && front != "console") || com < 1 || com > 20) {
        std::fprintf(stderr, "usage: bench_winui_upload window|console COM(1-20) FIRMWARE\n");
        return 2;
    }
    const std::optional<double> seconds = front == "window" ? UploadThroughTheWindow(com, argv[3])
                                                            : UploadThroughTheConsole(com, argv[3]);
    if (!seconds)
        return 1;
    std::printf("%.3f\n", *seconds);
    return 0;
}

// One whole serial upload through the Win32 window or through the console's host, against a
// module on the COM port given: from the click on Upload to the result box (the window), or
// from the start of the run to its result (the console). Prints the time in seconds and
// exits 0 when the upload succeeded. bench/compare-winui-window starts a fresh module for
// every run, runs this program under Wine on an X display, and prints the ratio.
//
//   bench_winui_upload window|console COM FIRMWARE

#include "TestDesktop.h"
#include "ThreadDialogHook.h"
#include "WindowDriver.h"
#include "cli/ConsoleHost.h"
#include "upload/SerialUpload.h"
#include "window/WindowControl.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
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

// The program's serial settings but for the wait for the bootloader, which the module
// answers at once and needs not be long.
quelvar::SerialSettings BenchSettings() {
    quelvar::SerialSettings settings;
    settings.hookTimeoutMs = 2000;
    return settings;
}

std::optional<double> UploadThroughTheWindow(int com, const std::string& path) {
    using namespace quelvar;
    if (!test::PrepareWindowThread("bench_winui_upload"))
        return std::nullopt;

    CQuelvarDlg window(NetworkSettings(), BenchSettings());
    test::CreateAndShow(window);
    window.SetFilePathText(path);
    test::Choose(test::Item(window, IDC_MODE), kSerialMode);
    test::Choose(test::Item(window, IDC_COM_PORTS), com - 1);
    test::ServeFor(window, 100);

    // The result box: when it shows, and OK, as the user would.
    std::optional<Clock::time_point> boxShownAt;
    const test::ThreadDialogHook box(window.Handle(), [&](HWND dialog) {
        if (!boxShownAt)
            boxShownAt = Clock::now();
        test::PostOk(dialog);
    });
    if (!box.Installed()) {
        std::fprintf(stderr, "bench_winui_upload: no hook for the result box\n");
        return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    test::Click(test::Item(window, IDC_UPLOAD));
    const bool ended = test::ServeUntil(
        window, [&] { return boxShownAt.has_value() && !window.IsRunActive(); }, kRunTimeoutMs);
    const std::string status = test::Text(test::Item(window, IDC_STATUS));
    if (!ended || status != "Firmware loaded...") {
        std::fprintf(stderr, "bench_winui_upload: the upload through the window failed (%s)\n",
                     ended ? status.c_str() : "it did not end");
        return std::nullopt;
    }
    return std::chrono::duration<double>(*boxShownAt - start).count();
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

// Takes pictures of the real Win32 main window, for the user guide and for checking the
// layout by eye beside the Qt window's: as it opens, a run in progress and its success
// message, a failed run and its message, the window after it, and the About box. Each is
// what the screen shows, title bar included, as a 24-bit BMP file; scripts/screenshot-windows
// runs this under Wine on an X display and turns them into PNG files. The runs load a
// firmware file into the substitute module on the loopback interface.
//
//   quelvar-winui-screenshot FOLDER FIRMWARE.S19

// clang-format off
#include <winsock2.h> // before windows.h, which the window's headers include
// clang-format on

#include "TestDesktop.h"
#include "ThreadDialogHook.h"
#include "WindowDriver.h"
#include "module-sim/Fault.h"
#include "module-sim/UdpModule.h"
#include "netlink/windows/SocketLayerStart.h"
#include "windows/WideText.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quelvar;

// Writes what the screen shows inside `window`'s rectangle (its frame and title bar
// included) to FOLDER\NAME.bmp.
class Camera {
public:
    explicit Camera(std::string folder) : m_folder(std::move(folder)) {}

    void Take(HWND window, const char* name) {
        RECT area{};
        ::GetWindowRect(window, &area);
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        const HDC screen = ::GetDC(nullptr);
        const HDC memory = ::CreateCompatibleDC(screen);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = height; // bottom row first, as a BMP file keeps them
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 24;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP picture =
            ::CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ before = ::SelectObject(memory, picture);
        const bool copied =
            ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
        ::GdiFlush();
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t size = stride * static_cast<std::size_t>(height);
        const bool saved = copied && bits != nullptr && Save(name, format.bmiHeader, bits, size);
        ::SelectObject(memory, before);
        ::DeleteObject(picture);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        std::printf("%s %s\\%s.bmp\n", saved ? "wrote" : "could not write", m_folder.c_str(), name);
        m_failed = m_failed || !saved;
    }

    bool Failed() const { return m_failed; }

private:
    bool Save(const char* name, const BITMAPINFOHEADER& header, const void* bits,
              std::size_t size) const {
        const std::string path = m_folder + "\\" + name + ".bmp";
        std::FILE* file = _wfopen(WideText(path).c_str(), L"wb");
        if (file == nullptr)
            return false;
        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = 0x4D42; // "BM"
        fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
        fileHeader.bfSize = static_cast<DWORD>(fileHeader.bfOffBits + size);
        bool written = std::fwrite(&fileHeader, sizeof fileHeader, 1, file) == 1 &&
                       std::fwrite(&header, sizeof header, 1, file) == 1 &&
                       std::fwrite(bits, 1, size, file) == size;
        written = std::fclose(file) == 0 && written;
        return written;
    }

    std::string m_folder;
    bool m_failed = false;
};

// Shows each dialog that this thread activates (a run's message box, the About box) to
// `seen` once its loop has painted it, then ends it with OK as the user would.
class DialogCatcher {
public:
    DialogCatcher(HWND mainWindow, std::function<void(HWND)> seen)
        : m_seen(std::move(seen)), m_hook(mainWindow, [](HWND dialog) {
              t_dialog = dialog;
              ::SetTimer(nullptr, 0, 300, &DialogCatcher::Look);
          }) {
        t_catcher = this;
    }
    ~DialogCatcher() { t_catcher = nullptr; }
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;

    int Caught() const { return m_caught; }

private:
    // A thread timer: served by the dialog's own loop.
    static void CALLBACK Look(HWND, UINT, UINT_PTR timer, DWORD) {
        ::KillTimer(nullptr, timer);
        if (t_catcher == nullptr || t_dialog == nullptr)
            return;
        t_catcher->m_seen(t_dialog);
        ++t_catcher->m_caught;
        test::PostOk(t_dialog);
    }

    static thread_local DialogCatcher* t_catcher;
    static thread_local HWND t_dialog;
    std::function<void(HWND)> m_seen;
    test::ThreadDialogHook m_hook;
    int m_caught = 0;
};

thread_local DialogCatcher* DialogCatcher::t_catcher = nullptr;
thread_local HWND DialogCatcher::t_dialog = nullptr;

std::uint16_t FreeUdpPort() {
    if (StartSocketLayer() != 0)
        return 0;
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    std::uint16_t port = 0;
    if (probe != INVALID_SOCKET &&
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe != INVALID_SOCKET)
        ::closesocket(probe);
    return port;
}

// The window's progress bar counting, at half its count or more.
bool HalfCounted(HWND bar) {
    if ((::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0)
        return false;
    const auto maximum = static_cast<long>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    const auto position = static_cast<long>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
    return position > 0 && position >= maximum / 2;
}

// One run against the module: a picture while it counts (when `progressName` is given), the
// window while its message shows (when `windowName` is), and the message.
bool PictureRun(CQuelvarDlg& window, Camera& camera, const char* progressName,
                const char* windowName, const char* messageName) {
    const DialogCatcher catcher(window.Handle(), [&](HWND box) {
        if (windowName != nullptr)
            camera.Take(window.Handle(), windowName);
        camera.Take(box, messageName);
    });
    test::Click(test::Item(window, IDC_UPLOAD));
    if (progressName != nullptr) {
        const HWND bar = test::Item(window, IDC_PROGRESS);
        if (!test::ServeUntil(
                window, [&] { return HalfCounted(bar); }, 30000))
            return false;
        ::UpdateWindow(window.Handle());
        camera.Take(window.Handle(), progressName);
    }
    return test::ServeUntil(
        window, [&] { return catcher.Caught() == 1 && !window.IsRunActive(); }, 30000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quelvar-winui-screenshot FOLDER FIRMWARE.S19\n");
        return 2;
    }
    Camera camera(argv[1]);
    const std::string firmware = argv[2];
    if (!test::PrepareWindowThread("quelvar-winui-screenshot"))
        return 1;

    // Records answered a little late, so that the run can be seen in progress.
    modulesim::UdpModuleConfig config;
    config.module.flashDelayMs = 300;
    std::string error;
    config.module.faults = {*modulesim::ParseFault("record:late:60", error)};
    modulesim::UdpModule module(config);
    if (!module.Start(error)) {
        std::fprintf(stderr, "the substitute module cannot start: %s\n", error.c_str());
        return 1;
    }
    NetworkSettings settings;
    settings.localPort = FreeUdpPort();
    settings.remotePort = module.GetPort();

    CQuelvarDlg window(settings);
    test::CreateAndShow(window);
    test::ServeFor(window, 300);
    camera.Take(window.Handle(), "initial");

    window.SetFilePathText(firmware);
    test::TypeAddress(test::Item(window, IDC_IP_ADDRESS), 127, 0, 0, 1);
    if (!PictureRun(window, camera, "run-in-progress", nullptr, "success-message")) {
        std::fprintf(stderr, "the successful run did not go as planned\n");
        return 1;
    }
    // The module refuses the fourth record: the sending step fails.
    module.SetFaults({*modulesim::ParseFault("4:nak:F", error)});
    if (!PictureRun(window, camera, nullptr, "failed-run", "failed-run-message")) {
        std::fprintf(stderr, "the failed run did not go as planned\n");
        return 1;
    }
    test::ServeFor(window, 300);
    camera.Take(window.Handle(), "after-failed-run");

    const DialogCatcher about(window.Handle(), [&](HWND box) { camera.Take(box, "about"); });
    test::Click(test::Item(window, IDC_ABOUT));
    test::ServeFor(window, 100);
    return camera.Failed() || about.Caught() != 1 ? 1 : 0;
}

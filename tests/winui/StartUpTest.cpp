// The program's start: the socket check, the main window modal until it ends, the program
// itself on the tests' desktop, and what it says of itself (version record, manifest).

#include "DialogWatcher.h"
#include "TestDesktop.h"
#include "WindowDriver.h"
#include "windows/WideText.h"
#include "winui/Application.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quelvar {
namespace {

using test::Text;

// The failure box has the shorter caption "Quelvar", so the full caption is enough to tell the two
// apart.
bool IsMainWindow(HWND window) {
    return Text(window) == "Quelvar 1.0";
}

// What a new window's first look shows, before the user changes anything.
struct FirstView {
    // The address is kept as the decimal text of its 32-bit value, so four blank or zero numbers
    // give "0".
    std::string path, mode, address, port, status, log;
    bool focusOnPath = false;
};

TEST(StartUpTest, WithoutSocketsOnlyTheFailureIsShownAndTheProgramEnds) {
    std::vector<std::string> shown;
    test::SeenBox box;
    // Set up before the start, because RunApplication returns only after its box has been closed
    // from here.
    const test::DialogWatcher watcher(::GetCurrentThreadId(), [&](HWND dialog) {
        shown.push_back(Text(dialog));
        // The window is not expected. If it does appear, its Quit button, which has the id IDOK,
        // is pressed so that the test fails and does not hang.
        if (IsMainWindow(dialog)) {
            test::PressOk(dialog);
            return;
        }
        box = test::ReadMessageBox(dialog);
        test::PressOk(dialog);
    });
    // The socket check is passed in as a function, so its failure can be played without touching
    // the real sockets. The exit code tells the two outcomes apart: 1 here, 0 after a normal run.
    EXPECT_EQ(RunApplication([] { return false; }), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Quelvar"}) << "the box alone, no window";
    EXPECT_EQ(box.text, "AfxSocketInit FAILED");
    EXPECT_EQ(box.caption, "Quelvar");
    EXPECT_EQ(box.icon, test::BoxIcon::None);
    EXPECT_TRUE(box.hasOnlyOk);
}

// Modal on this thread until it ends; Escape does not end it, the Close command does; the
// next start knows nothing of the last.
TEST(StartUpTest, TwoStartsLookAlikeAndEachEndsByItsCloseCommand) {
    std::vector<FirstView> views;
    // Both starts happen in this one process, so anything kept in static or global state would
    // show up in the second view.
    for (int start = 0; start < 2; ++start) {
        bool stillThereAfterEscape = false;
        const test::DialogWatcher watcher(::GetCurrentThreadId(), [&](HWND window) {
            auto item = [window](int id) { return ::GetDlgItem(window, id); };
            FirstView view;
            view.path = Text(item(IDC_FILE_PATH));
            view.mode = Text(item(IDC_MODE));
            view.port = Text(item(IDC_COM_PORTS));
            // Starts at 1, so that a 0 read later must have come from the control and not from a
            // message that went unanswered.
            DWORD address = 1;
            ::SendMessageW(item(IDC_IP_ADDRESS), IPM_GETADDRESS, 0,
                           reinterpret_cast<LPARAM>(&address));
            view.address = std::to_string(address);
            view.status = Text(item(IDC_STATUS));
            view.log = Text(item(IDC_LOG));
            // GetFocus answers only for the calling thread, so the focus is asked of the thread
            // that owns the window.
            GUITHREADINFO focus{};
            focus.cbSize = sizeof focus;
            ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &focus);
            view.focusOnPath = focus.hwndFocus == item(IDC_FILE_PATH);
            views.push_back(view);
            // What the user changes in the first start must not reach the second.
            ::SetWindowTextW(item(IDC_FILE_PATH), L"changed.S19");
            ::SendMessageW(item(IDC_COM_PORTS), CB_SETCURSEL, 5, 0);
            // Escape, as the keyboard delivers it to the focused field: the modal loop
            // keeps it from the dialog manager.
            ::PostMessageW(focus.hwndFocus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            // A posted key is handled some time later. Looking at once would find the window still
            // there even if Escape did end it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stillThereAfterEscape = ::IsWindow(window) && ::IsWindowVisible(window);
            ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        // Returns once the Close command posted at the end of the callback has ended the window.
        EXPECT_EQ(RunApplication([] { return true; }), 0);
        EXPECT_TRUE(stillThereAfterEscape);
    }
    // A different count would mean that a start showed no window, or some further dialog.
    ASSERT_EQ(views.size(), 2u);
    for (const FirstView& view : views) {
        EXPECT_EQ(view.path, "");
        EXPECT_EQ(view.mode, "IP");
        EXPECT_EQ(view.address, "0");
        EXPECT_EQ(view.port, "COM1");
        EXPECT_EQ(view.status, "Idle...");
        EXPECT_EQ(view.log, "");
        EXPECT_TRUE(view.focusOnPath);
    }
}

// The program's path as this program reaches it.
std::wstring ProgramPath() {
    return WideText(test::WindowsPath(QUELVAR_PROGRAM_PATH));
}

// A top-level window of `process` on this thread's desktop with `caption`; null if none.
HWND FindProcessWindow(DWORD process, const std::wstring& caption) {
    // This is the system's class for dialogs, shared by all programs, and another instance may
    // even have the same caption. So the search goes on from each match until the process fits as
    // well.
    for (HWND window = ::FindWindowExW(nullptr, nullptr, L"#32770", caption.c_str());
         window != nullptr; window = ::FindWindowExW(nullptr, window, L"#32770", caption.c_str())) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process)
            return window;
    }
    return nullptr;
}

TEST(StartUpTest, TheProgramShowsItsWindowAndEndsWhenItCloses) {
    std::wstring desktop = test::TestDesktopName();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The new program would otherwise open on the desktop it inherits. The field takes a pointer
    // to writable text, hence the local copy of the name, which must live until the process is
    // created.
    startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a buffer of its own. The quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process))
        << ::GetLastError();
    HWND window = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Found once it shows: made, set up, and visible.
    while (window == nullptr && std::chrono::steady_clock::now() < deadline &&
           ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        window = FindProcessWindow(process.dwProcessId, L"Quelvar 1.0");
        // A window can be found by its caption before it is shown. It is dropped again then, so
        // that the loop goes on until it is visible.
        if (window != nullptr && !::IsWindowVisible(window))
            window = nullptr;
        if (window == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Does not stop the test, because the process still has to be waited for and its handles
    // closed.
    EXPECT_NE(window, nullptr) << "the program showed no window";
    if (window != nullptr) {
        EXPECT_EQ(Text(::GetDlgItem(window, IDC_STATUS)), "Idle...");
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0) << "still running";
    // Neither success nor the code of a running process, so a failed query cannot pass for a clean
    // end.
    DWORD exitCode = 99;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    // A program that did not end in time is stopped here and does not outlive the test. The code
    // read before is kept, so the expectation below still fails.
    if (exitCode == STILL_ACTIVE)
        ::TerminateProcess(process.hProcess, 1);
    EXPECT_EQ(exitCode, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// One value of the program's version record, in its English (US), Windows-1252 block.
std::string VersionValue(const std::vector<char>& record, const std::string& name) {
    // The block's name is the language and the code page in hexadecimal: 0409, and 04E4 = 4 * 256
    // + 228 = 1252. The translation entry checked in the test below has to name the same pair.
    const std::wstring path = L"\\StringFileInfo\\040904E4\\" + WideText(name);
    void* value = nullptr;
    UINT length = 0;
    // An empty value counts as missing, which also keeps the subtraction below from going under
    // zero.
    if (!::VerQueryValueW(record.data(), path.c_str(), &value, &length) || length == 0)
        return "(none)";
    return Utf8Text(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

TEST(StartUpTest, TheProgramCarriesItsVersionRecordAndManifest) {
    const std::wstring program = ProgramPath();
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
    ASSERT_GT(size, 0u) << ::GetLastError();
    // The pointers obtained by the queries below lead into this buffer, so it has to outlive them.
    std::vector<char> record(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(
        ::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT translationLength = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &translationLength));
    // Exactly one pair of language and code page; a second one would double the length.
    ASSERT_EQ(translationLength, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x0409);
    EXPECT_EQ(translation->codePage, 1252);
    EXPECT_EQ(VersionValue(record, "InternalName"), "Quelvar.exe");
    EXPECT_EQ(VersionValue(record, "OriginalFilename"), "Quelvar.exe");
    EXPECT_EQ(VersionValue(record, "FileVersion"), "1.0.0.1");
    EXPECT_EQ(VersionValue(record, "ProductVersion"), "1.0.0.1");
    // These only have to be present; their wording is left open.
    for (const char* said : {"FileDescription", "CompanyName", "LegalCopyright"})
        EXPECT_NE(VersionValue(record, said), "(none)") << said;

    // The manifest, as the system's loader reads it: the common controls 6, no elevation.
    const HMODULE image = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    // 24 is the resource type for manifests, and id 1 is the one the system reads for a program.
    const HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest of id 1";
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
    // Copied with its explicit size, since the resource has no terminating null to rely on, and
    // before the image is released, since the pointer leads into it.
    const std::string manifest(text, ::SizeofResource(image, found));
    ::FreeLibrary(image);
    for (const char* part : {R"(name="Quelvar" version="1.0.0.0" processorArchitecture="amd64")",
                             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
                             R"(level="asInvoker" uiAccess="false")", ">true</dpiAware>"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

} // namespace
} // namespace quelvar

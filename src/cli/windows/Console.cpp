#include "cli/Console.h"

#include "windows/WideText.h"

// windows.h before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <io.h>
#include <memory>

namespace quelvar::cli {

namespace {

HANDLE ConsoleHandle(std::FILE* stream) {
    const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
    return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// The progress line moves the cursor with the same control sequences as on a terminal.
void AllowControlSequences(DWORD standardStream) {
    const HANDLE handle = ::GetStdHandle(standardStream);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode))
        ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace

void PrepareConsole() {
    // Our texts are UTF-8: file names of any script reach the console as they are.
    ::SetConsoleOutputCP(CP_UTF8);
    AllowControlSequences(STD_OUTPUT_HANDLE);
    AllowControlSequences(STD_ERROR_HANDLE);
}

// A write to a closed pipe fails with an error; it never ends the program on Windows.
void OutliveClosedReaders() {}

// argv holds the names in the console's code page, which cannot spell every file name;
// the wide command line can.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8Text(wide.get()[i]));
    return arguments;
}

bool IsConsole(std::FILE* stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(ConsoleHandle(stream), &mode) != 0;
}

int ConsoleColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(ConsoleHandle(stream), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int ConsoleRows(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(ConsoleHandle(stream), &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

} // namespace quelvar::cli

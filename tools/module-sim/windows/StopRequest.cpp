#include "module-sim/StopRequest.h"

#include <windows.h>

namespace quelvar::modulesim {

namespace {

// Raised by the console's handler, which runs on a thread of its own; manual reset, so
// that a request that comes before Wait is not lost.
HANDLE g_stopRequested = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    ::SetEvent(g_stopRequested);
    return TRUE; // handled: the program ends once Wait has returned and the module stopped
}

} // namespace

StopRequest::StopRequest() {
    g_stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void StopRequest::Wait() {
    ::WaitForSingleObject(g_stopRequested, INFINITE);
}

} // namespace quelvar::modulesim

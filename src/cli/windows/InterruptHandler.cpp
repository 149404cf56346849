#include "cli/InterruptHandler.h"

#include <atomic>
#include <windows.h>

namespace quelvar::cli {

namespace {

// The request that the handler sets. Windows calls the handler on a thread of its own,
// so the handler only loads and stores lock-free atomics.
std::atomic<CancelRequest*> g_request{nullptr};
std::atomic<bool> g_taken{false};
static_assert(std::atomic<CancelRequest*>::is_always_lock_free);

BOOL WINAPI RequestCancel(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console, logging off: the system's own handling
    // The first Ctrl-C asks the run to stop; a second one ends the program at once, as
    // the handler next in line (the system's) does.
    if (g_taken.exchange(true))
        return FALSE;
    CancelRequest* request = g_request.load();
    if (request == nullptr)
        return FALSE;
    request->Request();
    return TRUE;
}

} // namespace

struct InterruptHandler::Saved {};

InterruptHandler::InterruptHandler(CancelRequest& request) : m_saved(std::make_unique<Saved>()) {
    g_taken.store(false);
    g_request.store(&request);
    ::SetConsoleCtrlHandler(RequestCancel, TRUE);
}

InterruptHandler::~InterruptHandler() {
    ::SetConsoleCtrlHandler(RequestCancel, FALSE);
    g_request.store(nullptr);
}

} // namespace quelvar::cli

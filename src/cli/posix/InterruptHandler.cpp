#include "cli/InterruptHandler.h"

#include <atomic>
#include <signal.h>

namespace quelvar::cli {

namespace {

// The request that the handler sets: a signal handler can only find it in a variable of
// the process. Loading and storing lock-free atomics is all the handler does, which is
// safe in a signal handler.
std::atomic<CancelRequest*> g_request{nullptr};
static_assert(std::atomic<CancelRequest*>::is_always_lock_free);

extern "C" void RequestCancel(int /*signal*/) {
    if (CancelRequest* request = g_request.load(std::memory_order_relaxed))
        request->Request();
}

// Installs the handler for `signal` and keeps what was there in `before`. A signal the
// program was started to ignore (nohup, a background job of a shell without job control)
// stays ignored.
void Catch(int signal, struct sigaction& before) {
    ::sigaction(signal, nullptr, &before);
    if (before.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = RequestCancel;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the signal's default comes back as the handler is entered, so that a
    // second one ends the program. SA_RESTART: reads and writes under way go on, so that
    // no output is cut; every wait for the module also looks at the request by itself.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

struct InterruptHandler::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

InterruptHandler::InterruptHandler(CancelRequest& request) : m_saved(std::make_unique<Saved>()) {
    g_request.store(&request);
    Catch(SIGINT, m_saved->interrupt);
    Catch(SIGTERM, m_saved->terminate);
}

InterruptHandler::~InterruptHandler() {
    ::sigaction(SIGTERM, &m_saved->terminate, nullptr);
    ::sigaction(SIGINT, &m_saved->interrupt, nullptr);
    g_request.store(nullptr);
}

} // namespace quelvar::cli

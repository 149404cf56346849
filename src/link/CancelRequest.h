#pragma once

#include <atomic>

namespace quelvar {

// A request to stop an upload, made from anywhere (a console's interrupt handler, another
// thread) while the run goes on on its own thread. The run looks at it before each exchange
// with the module, and a wait for the module looks at it while it lasts; it never stops a
// run by itself. Requesting is one store to a lock-free atomic, so that a signal handler
// may do it.
class CancelRequest {
public:
    CancelRequest() = default;
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    void Request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_requested{false};
};

// True once `cancel` has been requested; a run without a request never is.
inline bool CancelRequested(const CancelRequest* cancel) {
    return cancel != nullptr && cancel->Requested();
}

// How long a wait for the module may go on unaware of a request: waits that can be
// cancelled look at the request at least this often.
inline constexpr int kCancelCheckIntervalMs = 50;

} // namespace quelvar

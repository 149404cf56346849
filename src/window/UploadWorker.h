#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace quelvar {

// The window's one upload thread. A new run starts only after the last one has done its
// work (the window keeps Upload disabled until then); the thread is joined before the next
// starts and before the worker goes, so no thread outlives the window.
class UploadWorker {
public:
    UploadWorker() = default;
    UploadWorker(const UploadWorker&) = delete;
    UploadWorker& operator=(const UploadWorker&) = delete;
    ~UploadWorker() { Join(); }

    // Runs `run` on a new thread; false when the system cannot start one.
    bool Start(std::function<void()> run);
    // True from Start until the run's work is done.
    bool IsActive() const { return m_active.load(); }
    void Join();

private:
    std::atomic<bool> m_active{false};
    std::thread m_thread;
};

} // namespace quelvar

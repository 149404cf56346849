/*
 * Runs each upload on a thread of its own, joined before the next.
 */
#include "window/UploadWorker.h"

#include <system_error>

namespace quelvar {

bool UploadWorker::Start(std::function<void()> run) {
    Join();
    // Set before the thread exists: a short run could otherwise clear it first and leave it true.
    m_active = true;
    try {
        m_thread = std::thread([this, run = std::move(run)] {
            run();
            m_active = false;
        });
    } catch (const std::system_error&) {
        m_active = false;
        return false;
    }
    return true;
}

void UploadWorker::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quelvar

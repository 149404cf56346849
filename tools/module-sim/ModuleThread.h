#pragma once

#include "posix/UniqueFd.h"

#include <functional>
#include <string>
#include <thread>

namespace quelvar::modulesim {

// A module's own thread, and the eventfd by which Stop ends it: the thread polls WakeFd
// along with its line and returns once that becomes readable.
class ModuleThread {
public:
    ModuleThread() = default;
    ~ModuleThread() { Stop(); }
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Makes the descriptor, before the transport sets up the rest. False with the reason
    // in `error`.
    bool Prepare(std::string& error);
    // Runs `serve` on the thread. False with the reason in `error`, the descriptor closed.
    bool Start(std::function<void()> serve, std::string& error);
    // Wakes the thread and returns once it has ended; false when there was none.
    bool Stop();

    int WakeFd() const { return m_wake.Get(); }

private:
    UniqueFd m_wake;
    std::thread m_thread;
};

} // namespace quelvar::modulesim

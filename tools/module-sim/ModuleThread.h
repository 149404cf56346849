#pragma once

#include "module-sim/WakeSignal.h"

#include <functional>
#include <string>
#include <thread>

namespace quelvar::modulesim {

// A module's own thread, and the signal by which Stop ends it: the thread waits for Wake
// along with its line and returns once it is raised.
class ModuleThread {
public:
    ModuleThread() = default;
    ~ModuleThread() { Stop(); }
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Makes the signal, before the transport sets up the rest. False with the reason in
    // `error`.
    bool Prepare(std::string& error) { return m_wake.Make(error); }
    // Runs `serve` on the thread. False with the reason in `error`, the signal closed.
    bool Start(std::function<void()> serve, std::string& error);
    // Wakes the thread and returns once it has ended; false when there was none.
    bool Stop();

    const WakeSignal& Wake() const { return m_wake; }

private:
    WakeSignal m_wake;
    std::thread m_thread;
};

} // namespace quelvar::modulesim

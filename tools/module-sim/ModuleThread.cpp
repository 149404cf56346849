/*
 * Runs a module's serving function on its own thread and ends it by signal, then join.
 */
#include "module-sim/ModuleThread.h"

#include <system_error>

namespace quelvar::modulesim {

bool ModuleThread::Start(std::function<void()> serve, std::string& error) {
    try {
        m_thread = std::thread(std::move(serve));
    } catch (const std::system_error& e) {
        error = std::string("cannot start the module's thread: ") + e.what();
        m_wake.Close();
        return false;
    }
    return true;
}

bool ModuleThread::Stop() {
    if (!m_thread.joinable())
        return false;
    m_wake.Raise();
    m_thread.join();
    // Closed only after the join, since the thread waits on the signal until it returns.
    m_wake.Close();
    return true;
}

} // namespace quelvar::modulesim

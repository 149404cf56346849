#include "module-sim/ModuleThread.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace quelvar::modulesim {

bool ModuleThread::Prepare(std::string& error) {
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid()) {
        error = "eventfd: " + ErrorText(errno);
        return false;
    }
    m_wake = std::move(wake);
    return true;
}

bool ModuleThread::Start(std::function<void()> serve, std::string& error) {
    try {
        m_thread = std::thread(std::move(serve));
    } catch (const std::system_error& e) {
        error = std::string("cannot start the module's thread: ") + e.what();
        m_wake.Reset();
        return false;
    }
    return true;
}

bool ModuleThread::Stop() {
    if (!m_thread.joinable())
        return false;
    const std::uint64_t one = 1;
    while (::write(m_wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_thread.join();
    m_wake.Reset();
    return true;
}

} // namespace quelvar::modulesim

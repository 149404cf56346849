/*
 * Wakes a thread waiting in poll through an eventfd: Raise adds 1 to its counter, and since
 * nothing here reads it, the descriptor stays readable until Close.
 */
#include "module-sim/WakeSignal.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quelvar::modulesim {

bool WakeSignal::Make(std::string& error) {
    // Making it again therefore starts with an unraised signal.
    Close();
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = "eventfd: " + ErrorText(errno);
        return false;
    }
    m_handle = wake;
    return true;
}

void WakeSignal::Raise() {
    const std::uint64_t one = 1;
    while (::write(static_cast<int>(m_handle), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeSignal::Close() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

} // namespace quelvar::modulesim

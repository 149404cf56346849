#include "module-sim/WakeSignal.h"

#include "platform/SystemError.h"

#include <windows.h>

namespace quelvar::modulesim {

bool WakeSignal::Make(std::string& error) {
    Close();
    // Manual reset: once raised it stays raised, as a written eventfd stays readable.
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wake == nullptr) {
        error = "CreateEvent: " + ErrorText(static_cast<int>(::GetLastError()));
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(wake);
    return true;
}

void WakeSignal::Raise() {
    ::SetEvent(reinterpret_cast<HANDLE>(m_handle));
}

void WakeSignal::Close() {
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

} // namespace quelvar::modulesim

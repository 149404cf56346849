#pragma once

#include <cstdint>
#include <string>

namespace quelvar::modulesim {

// What Stop raises to end a module's thread, which waits for it along with its line: an
// eventfd on POSIX systems, an event on Windows. One implementation per system.
class WakeSignal {
public:
    WakeSignal() = default;
    ~WakeSignal() { Close(); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // False with the reason in `error`.
    bool Make(std::string& error);
    void Raise();
    void Close();

    // The system's object to wait on: a descriptor, or a HANDLE; -1 before Make.
    std::intptr_t Handle() const { return m_handle; }

private:
    std::intptr_t m_handle = -1;
};

} // namespace quelvar::modulesim

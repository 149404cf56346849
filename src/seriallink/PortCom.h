#pragma once

#include "link/LinkCause.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortOpenFailure.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvar {

// The COM port of the module's bootloader: opened for one step of an upload with the
// bootloader's line settings and a read time-out, then closed again. The device handle is
// one for the whole process, so at most one port is open at any time; the upload opens it
// from one object at a time, on its worker thread.
class CPortCom {
public:
    CPortCom() = default;
    ~CPortCom(); // closes the port if this object still has it open
    CPortCom(const CPortCom&) = delete;
    CPortCom& operator=(const CPortCom&) = delete;

    // Opens COM<index + 1> (see ResolveComPort) for this process alone, at 115200 bit/s 8N1,
    // and discards the input that was waiting. Each byte read then waits at most
    // readTimeoutMs + 1 ms. A port that another program holds is refused: one that it has
    // locked (flock, exclusive mode, or a lock file) or has open. Within a ComPortRun the
    // device and the claim on it are the run's (see there); outside one, this open is a
    // run of its own until Close.
    bool Open(int index, unsigned readTimeoutMs);

    // Discards unread input, and output that could not leave within its write time-out;
    // closes the port. What was written and has left is never taken back.
    void Close();

    // Sends one byte and waits until it has left, within 101 ms.
    bool WriteByte(std::uint8_t byte);

    // Sends the text up to its first zero byte and waits until it has left, all within
    // 100 ms + 1 ms a byte.
    bool WriteString(std::string_view text);

    // One byte, or false after the read time-out, or at once when the device is gone.
    bool ReadByte(std::uint8_t& byte);

    // Why the last Open failed; after one that succeeded its error is 0 and its device the
    // one opened.
    const PortOpenFailure& OpenFailure() const { return m_openFailure; }

    // Why the port failed this object last: its open, or else the first write or read that
    // failed since it was opened. No cause while nothing failed.
    const LinkCause& Failure() const { return m_failure; }

    bool m_bOpen = false;

private:
    bool IoFailed(int error, const char* call);

    unsigned m_readTimeoutMs = 0;
    std::optional<ComPortRun> m_loneRun; // an open outside any run
    PortOpenFailure m_openFailure;
    LinkCause m_failure;
};

} // namespace quelvar

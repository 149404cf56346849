#pragma once

#include "link/CancelRequest.h"
#include "link/LinkCause.h"
#include "platform/Deadline.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortOpenFailure.h"
#include "seriallink/SerialDevice.h"

#include <cstdint>
#include <string_view>

namespace quelvar {

// The COM port of the module's bootloader: opened for one exchange of an upload with the
// bootloader's line settings and a read time-out, then closed again. Its COM name stands for
// the device of `ports`, the run it serves, which also holds the claim on that device from
// one open to the next (see ComPortRun). A read also ends early on a request on `cancel`.
class CPortCom {
public:
    explicit CPortCom(ComPortRun& ports, const CancelRequest* cancel = nullptr)
        : m_ports(ports), m_cancel(cancel) {}
    ~CPortCom(); // closes the port if this object still has it open
    CPortCom(const CPortCom&) = delete;
    CPortCom& operator=(const CPortCom&) = delete;

    // Opens COM<index + 1>, the device the run resolves it to, for this process alone, at
    // 115200 bit/s 8N1, and discards the input that was waiting. Each byte read then waits
    // at most readTimeoutMs + 1 ms. A port that another program holds is refused (on POSIX:
    // one that it has locked, with flock, exclusive mode or a lock file, or has open).
    bool Open(int index, unsigned readTimeoutMs);

    // Discards unread input, and output that could not leave within its write time-out;
    // closes the port. What was written and has left is never taken back.
    void Close();

    // Sends one byte and waits until it has left, within 101 ms.
    bool WriteByte(std::uint8_t byte);

    // Sends the text up to its first zero byte and waits until it has left, all within
    // 100 ms + 1 ms a byte.
    bool WriteString(std::string_view text);

    // One byte, or false after the read time-out, or at once when the device is gone; with a
    // cancellation request, false within kCancelCheckIntervalMs of the request, as after
    // the time-out.
    bool ReadByte(std::uint8_t& byte);

    // As ReadByte, but the wait ends at `deadline` instead of one read time-out from now, so
    // that several reads can share one time-out; false at once when it has passed.
    bool ReadByteBefore(const Deadline& deadline, std::uint8_t& byte);

    // The end of a wait of one read time-out from now, the wait of ReadByte.
    Deadline ReadDeadline() const;

    // Why the last Open failed; after one that succeeded its error is 0 and its device the
    // one opened.
    const PortOpenFailure& OpenFailure() const { return m_openFailure; }

    // Why the port failed this object last: its open, or else the first write or read that
    // failed since it was opened. No cause while nothing failed.
    const LinkCause& Failure() const { return m_failure; }

private:
    bool IoFailed(int error, const char* call);

    ComPortRun& m_ports;
    const CancelRequest* m_cancel;
    SerialDevice m_device;
    bool m_bOpen = false;
    unsigned m_readTimeoutMs = 0;
    PortOpenFailure m_openFailure;
    LinkCause m_failure;
};

} // namespace quelvar

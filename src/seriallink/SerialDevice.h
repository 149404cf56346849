#pragma once

#include "platform/Deadline.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvar {

// Writes to the module's bootloader are bounded like this: 100 ms, and 1 ms more a byte.
inline constexpr unsigned kSerialWriteConstantMs = 100;
inline constexpr unsigned kSerialWritePerByteMs = 1;

// A serial device of this operating system, behind the few operations the COM port needs,
// with one implementation per system. Every wait is bounded. Each failure leaves the
// system's error number in `error` (see SystemError.h), and 0 when the time was up.
class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice() { Close(); }
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens `path` for reading and writing, for this process alone, at 115200 bit/s, 8 data
    // bits, no parity, 1 stop bit; flow control and the modem lines stay as the port has
    // them. Discards the input that was waiting, never output. On failure the device is
    // closed again.
    bool Open(const std::string& path, int& error);

    // Gives the device up. Unread input is discarded; what was written and has left is
    // never taken back.
    void Close();

    bool IsOpen() const { return m_handle != kClosed; }

    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t Handle() const { return m_handle; }

    // Writes every byte before the deadline; false when the device refuses or is too slow.
    // Callers give kSerialWriteConstantMs + kSerialWritePerByteMs a byte from now: Windows
    // bounds a write with the port's own write time-outs, which are set to that.
    bool WriteWithin(const std::uint8_t* bytes, std::size_t size, const Deadline& deadline,
                     int& error);

    // Waits until the device has sent everything written to it, or until the deadline.
    bool DrainWithin(const Deadline& deadline, int& error);

    // Reads one byte within `timeoutMs`. False on time-out, and at once when the device
    // reports an error or hang-up (unplugged, or the other end of a pseudo-terminal gone).
    bool ReadByteWithin(int timeoutMs, std::uint8_t& byte, int& error);

private:
    static constexpr std::intptr_t kClosed = -1;

    std::intptr_t m_handle = kClosed;
    // Windows: the read time-out the port is set up for.
    int m_readTimeoutMs = -1;
};

// Whether an error of a read or write on an open device means that the device has gone
// (unplugged, or its line hung up).
bool DeviceGoneError(int error);

} // namespace quelvar

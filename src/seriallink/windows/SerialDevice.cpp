// A COM port through the Win32 communications calls: CreateFile without sharing (Windows'
// own exclusive use), the port's state for the line settings, and the port's time-outs for
// every wait. Besides, here:
// - an open discards input (PurgeComm with PURGE_RXCLEAR), never output, which may still
//   hold the last bytes of the previous open, such as the answer to the hook;
// - the drain watches the port's output queue until it is empty, bounded by the deadline,
//   instead of FlushFileBuffers: Wine turns that into a discard of pending output
//   (tcflush), which would take the last bytes of a frame back from the line;
// - a read waits in slices of its time-out and asks the port between two whether it is
//   still there, so that a line that hung up ends the read at once under Wine too;
// - a read or write that the port refuses ends at once (the device has gone), instead of
//   being tried again; only a line error that the port aborts on is cleared and tried
//   past.

#include "seriallink/SerialDevice.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <windows.h>

namespace quelvar {

namespace {

HANDLE PortOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool Failed(int cause, int& error) {
    error = cause;
    return false;
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

// The path as Windows takes it: UTF-16, converted from our UTF-8.
std::wstring WidePath(const std::string& path) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                          size);
    return wide;
}

// The port's time-outs for one-byte reads that wait `readTimeoutMs` in all, and for writes
// bounded by 100 ms + 1 ms a byte. A one-byte read waits the constant and one multiplier;
// the gap between two bytes (65535 ms) never matters to a one-byte read.
COMMTIMEOUTS TimeoutsFor(int readTimeoutMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0xFFFF;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(std::max(readTimeoutMs - 1, 0));
    timeouts.WriteTotalTimeoutMultiplier = kSerialWritePerByteMs;
    timeouts.WriteTotalTimeoutConstant = kSerialWriteConstantMs;
    return timeouts;
}

// 115200 bit/s, 8 data bits, no parity, 1 stop bit; every other field of the port's state
// (flow control, DTR and RTS) stays as the port reports it.
bool Configure(HANDLE port) {
    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(port, &line))
        return false;
    line.BaudRate = CBR_115200;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    return ::SetCommState(port, &line) != FALSE;
}

// The longest that one ReadFile waits. Between two, the port is asked whether it is still
// there: on a line that has hung up, Wine's ReadFile waits out its time-out and reads
// nothing, as on a silent line, while the port's other calls fail at once.
constexpr int kReadSliceMs = 50;

// A port whose state has a line error (a framing error, an overrun) and that aborts on
// errors refuses every read and write until the error is cleared; the port itself is still
// there. True when that was the cause of `error` and the error is cleared now.
bool LineErrorCleared(HANDLE port, int error) {
    DWORD errors = 0;
    COMSTAT status{};
    return error == ERROR_OPERATION_ABORTED && ::ClearCommError(port, &errors, &status) &&
           errors != 0;
}

// Sets the port's time-outs for reads that wait `timeoutMs`, unless `current`, what the port
// is set to, is that already.
bool SetReadTimeout(HANDLE port, int timeoutMs, int& current, int& error) {
    if (timeoutMs == current)
        return true;
    COMMTIMEOUTS timeouts = TimeoutsFor(timeoutMs);
    if (!::SetCommTimeouts(port, &timeouts))
        return Failed(LastError(), error);
    current = timeoutMs;
    return true;
}

} // namespace

bool SerialDevice::Open(const std::string& path, int& error) {
    Close();
    // Share mode 0: a port that another program has open fails here, and no other program
    // opens it while it is ours. Not overlapped: every call waits for its own time-out.
    const HANDLE port = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return Failed(LastError(), error);
    COMMTIMEOUTS timeouts = TimeoutsFor(kReadSliceMs);
    if (!Configure(port) || !::SetCommTimeouts(port, &timeouts)) {
        const int cause = LastError();
        ::CloseHandle(port);
        return Failed(cause, error);
    }
    // Input only: output still on its way belongs to the previous open, and discarding it
    // would take those bytes back from the line.
    ::PurgeComm(port, PURGE_RXCLEAR);
    m_handle = reinterpret_cast<std::intptr_t>(port);
    m_readTimeoutMs = kReadSliceMs;
    error = 0;
    return true;
}

void SerialDevice::Close() {
    if (!IsOpen())
        return;
    // Unread input goes; output is never discarded: every write has either left or given
    // up within its time-out by now.
    ::PurgeComm(PortOf(m_handle), PURGE_RXCLEAR);
    ::CloseHandle(PortOf(m_handle));
    m_handle = kClosed;
    m_readTimeoutMs = -1;
}

bool SerialDevice::WriteWithin(const std::uint8_t* bytes, std::size_t size,
                               const Deadline& deadline, int& error) {
    if (!IsOpen())
        return Failed(ERROR_INVALID_HANDLE, error);
    const HANDLE port = PortOf(m_handle);
    // The port's write time-outs, set at open, bound the write as the deadline does:
    // 100 ms + 1 ms a byte.
    while (true) {
        DWORD written = 0;
        if (::WriteFile(port, bytes, static_cast<DWORD>(size), &written, nullptr))
            return written == size || Failed(0, error); // short: the write time-out elapsed
        const int cause = LastError();
        if (!LineErrorCleared(port, cause) || deadline.Expired())
            return Failed(cause, error);
    }
}

bool SerialDevice::DrainWithin(const Deadline& deadline, int& error) {
    if (!IsOpen())
        return Failed(ERROR_INVALID_HANDLE, error);
    while (true) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(PortOf(m_handle), &errors, &status))
            return Failed(LastError(), error);
        if (status.cbOutQue == 0)
            return true;
        if (deadline.Expired())
            return Failed(0, error);
        // About the line time of what is left at 115200 bit/s, 10 bits a byte.
        const auto lineTime = std::chrono::microseconds(87 * status.cbOutQue);
        std::this_thread::sleep_for(
            std::min<std::chrono::microseconds>(lineTime, std::chrono::milliseconds(10)));
    }
}

bool SerialDevice::ReadByteWithin(int timeoutMs, std::uint8_t& byte, int& error) {
    if (!IsOpen())
        return Failed(ERROR_INVALID_HANDLE, error);
    const HANDLE port = PortOf(m_handle);
    const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
    while (true) {
        const int wait = std::clamp(deadline.RemainingMs(), 1, kReadSliceMs);
        if (!SetReadTimeout(port, wait, m_readTimeoutMs, error))
            return false;
        DWORD read = 0;
        if (!::ReadFile(port, &byte, 1, &read, nullptr)) {
            // Never tried again, unless it was only a line error: a port that fails once
            // (unplugged, its driver gone) fails every time, at once.
            const int cause = LastError();
            if (!LineErrorCleared(port, cause) || deadline.Expired())
                return Failed(cause, error);
            continue;
        }
        if (read == 1)
            return true;
        // Nothing came within this wait: the line is silent, or it has gone.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port, &errors, &status))
            return Failed(LastError(), error);
        if (deadline.Expired())
            return Failed(0, error); // the read time-out elapsed
    }
}

bool DeviceGoneError(int error) {
    // What the drivers of USB serial adapters report for a port unplugged while open, and
    // what Wine reports for a line that hung up (EIO becomes "not ready").
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

} // namespace quelvar

#include "seriallink/PortCom.h"

#include "seriallink/TtyDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quelvar {

namespace {

constexpr unsigned kWriteConstantMs = 100;
constexpr unsigned kWritePerByteMs = 1;

} // namespace

CPortCom::~CPortCom() {
    if (m_bOpen)
        Close();
}

bool CPortCom::Open(int index, unsigned readTimeoutMs) {
    Close();
    m_failure = {};
    const std::string device = m_ports.Claim(index, m_openFailure);
    if (!device.empty()) {
        m_tty = OpenTty(device, m_openFailure.error);
        if (m_tty.IsValid() && !m_ports.Opened(index, m_tty.Get(), m_openFailure))
            CloseTty(m_tty);
    }
    if (!m_tty.IsValid()) {
        if (!device.empty())
            m_ports.OpenFailed(index, m_openFailure);
        m_failure = OpenFailureCause(m_openFailure);
        return false;
    }
    m_readTimeoutMs = readTimeoutMs;
    m_bOpen = true;
    return true;
}

void CPortCom::Close() {
    CloseTty(m_tty);
    m_bOpen = false;
}

bool CPortCom::IoFailed(int error, const char* call) {
    if (m_failure.kind == CauseKind::None) {
        m_failure = error == 0 ? TimedOutCause(call) : SystemCause(error, call);
        // The device of an open port only fails this way when it goes away.
        if (error == EIO || error == ENXIO || error == ENODEV)
            m_failure.kind = CauseKind::DeviceGone;
        m_failure.device = m_openFailure.device;
    }
    return false;
}

bool CPortCom::WriteByte(std::uint8_t byte) {
    const Deadline deadline{std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs)};
    int error = 0;
    return (WriteWithin(m_tty.Get(), &byte, 1, deadline, error) &&
            DrainWithin(m_tty.Get(), deadline, error)) ||
           IoFailed(error, "write");
}

bool CPortCom::WriteString(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const Deadline deadline{
        std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs * text.size())};
    int error = 0;
    return (WriteWithin(m_tty.Get(), reinterpret_cast<const std::uint8_t*>(text.data()),
                        text.size(), deadline, error) &&
            DrainWithin(m_tty.Get(), deadline, error)) ||
           IoFailed(error, "write");
}

bool CPortCom::ReadByte(std::uint8_t& byte) {
    const int timeoutMs = static_cast<int>(m_readTimeoutMs) + 1;
    int error = 0;
    if (m_cancel == nullptr)
        return ReadByteWithin(m_tty.Get(), timeoutMs, byte, error) || IoFailed(error, "read");
    // The same wait in slices, so that a cancellation request ends it between two of them.
    const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
    do {
        const int slice = std::min(deadline.RemainingMs(), kCancelCheckIntervalMs);
        if (ReadByteWithin(m_tty.Get(), slice, byte, error))
            return true;
    } while (error == 0 && !deadline.Expired() && !m_cancel->Requested());
    return IoFailed(error, "read");
}

} // namespace quelvar

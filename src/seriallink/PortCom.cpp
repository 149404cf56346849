/*
 * Opens a run's port for one exchange and moves bytes under deadlines. Open claims the device from
 * the run, opens it and has the run confirm it; failed reads and writes then go through IoFailed,
 * which keeps the first cause until the next Open.
 */
#include "seriallink/PortCom.h"

#include <algorithm>
#include <chrono>

namespace quelvar {

CPortCom::~CPortCom() {
    if (m_bOpen)
        Close();
}

bool CPortCom::Open(int index, unsigned readTimeoutMs) {
    Close();
    m_failure = {};
    const std::string device = m_ports.Claim(index, m_openFailure);
    // A device that the run rejects is closed again, so the IsOpen check below covers a failed
    // open and a rejected device alike. An empty name means the claim itself failed, and
    // OpenFailed is then skipped.
    if (!device.empty() && m_device.Open(device, m_openFailure.error) &&
        !m_ports.Opened(index, m_device, m_openFailure))
        m_device.Close();
    if (!m_device.IsOpen()) {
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
    m_device.Close();
    m_bOpen = false;
}

bool CPortCom::IoFailed(int error, const char* call) {
    // Error 0 stands for a wait that ran out; later failures still return false but leave the
    // first cause in place.
    if (m_failure.kind == CauseKind::None) {
        m_failure = error == 0 ? TimedOutCause(call) : SystemCause(error, call);
        if (error != 0 && DeviceGoneError(error))
            m_failure.kind = CauseKind::DeviceGone;
        m_failure.device = m_openFailure.device;
    }
    return false;
}

bool CPortCom::WriteByte(std::uint8_t byte) {
    const Deadline deadline{
        std::chrono::milliseconds(kSerialWriteConstantMs + kSerialWritePerByteMs)};
    int error = 0;
    return (m_device.WriteWithin(&byte, 1, deadline, error) &&
            m_device.DrainWithin(deadline, error)) ||
           IoFailed(error, "write");
}

bool CPortCom::WriteString(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    // Write and drain share this one deadline.
    const Deadline deadline{
        std::chrono::milliseconds(kSerialWriteConstantMs + kSerialWritePerByteMs * text.size())};
    int error = 0;
    return (m_device.WriteWithin(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                 deadline, error) &&
            m_device.DrainWithin(deadline, error)) ||
           IoFailed(error, "write");
}

Deadline CPortCom::ReadDeadline() const {
    // The extra millisecond gives even a time-out of 0 a short wait.
    return Deadline{std::chrono::milliseconds(m_readTimeoutMs + 1)};
}

bool CPortCom::ReadByte(std::uint8_t& byte) {
    return ReadByteBefore(ReadDeadline(), byte);
}

bool CPortCom::ReadByteBefore(const Deadline& deadline, std::uint8_t& byte) {
    int error = 0;
    if (deadline.Expired())
        return IoFailed(error, "read");
    if (m_cancel == nullptr)
        return m_device.ReadByteWithin(deadline.RemainingMs(), byte, error) ||
               IoFailed(error, "read");
    // The same wait in slices, so that a cancellation request ends it between two of them.
    do {
        // The last slice shrinks to the time left, so slicing does not stretch the deadline.
        const int slice = std::min(deadline.RemainingMs(), kCancelCheckIntervalMs);
        if (m_device.ReadByteWithin(slice, byte, error))
            return true;
    } while (error == 0 && !deadline.Expired() && !m_cancel->Requested());
    // A cancelled wait arrives here with error 0 and is recorded as a time-out.
    return IoFailed(error, "read");
}

} // namespace quelvar

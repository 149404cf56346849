#include "seriallink/PortCom.h"

#include "seriallink/TtyDevice.h"

#include <cerrno>
#include <chrono>

namespace quelvar {

namespace {

// The one port handle of the process.
UniqueFd g_comPort;

constexpr unsigned kWriteConstantMs = 100;
constexpr unsigned kWritePerByteMs = 1;

} // namespace

CPortCom::~CPortCom() {
    if (m_bOpen)
        Close();
}

bool CPortCom::Open(int index, unsigned readTimeoutMs) {
    m_bOpen = false;
    m_failure = {};
    CloseTty(g_comPort);
    m_loneRun.reset();
    ComPortRun* run = ComPortRun::OfThisThread();
    if (run == nullptr)
        run = &m_loneRun.emplace();

    const std::string device = run->Claim(index, m_openFailure);
    if (!device.empty()) {
        g_comPort = OpenTty(device, m_openFailure.error);
        if (g_comPort.IsValid() && !run->Opened(index, g_comPort.Get(), m_openFailure))
            CloseTty(g_comPort);
    }
    if (!g_comPort.IsValid()) {
        if (!device.empty())
            run->OpenFailed(index, m_openFailure);
        m_loneRun.reset();
        m_failure = OpenFailureCause(m_openFailure);
        return false;
    }
    m_readTimeoutMs = readTimeoutMs;
    m_bOpen = true;
    return true;
}

void CPortCom::Close() {
    CloseTty(g_comPort);
    m_loneRun.reset();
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
    return (WriteWithin(g_comPort.Get(), &byte, 1, deadline, error) &&
            DrainWithin(g_comPort.Get(), deadline, error)) ||
           IoFailed(error, "write");
}

bool CPortCom::WriteString(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const Deadline deadline{
        std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs * text.size())};
    int error = 0;
    return (WriteWithin(g_comPort.Get(), reinterpret_cast<const std::uint8_t*>(text.data()),
                        text.size(), deadline, error) &&
            DrainWithin(g_comPort.Get(), deadline, error)) ||
           IoFailed(error, "write");
}

bool CPortCom::ReadByte(std::uint8_t& byte) {
    int error = 0;
    return ReadByteWithin(g_comPort.Get(), static_cast<int>(m_readTimeoutMs) + 1, byte, error) ||
           IoFailed(error, "read");
}

} // namespace quelvar

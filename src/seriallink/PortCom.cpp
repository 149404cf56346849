#include "seriallink/PortCom.h"

#include "seriallink/TtyDevice.h"

#include <cerrno>
#include <chrono>

namespace quelvar {

namespace {

// The one port handle of the process.
UniqueFd g_comPort;
PortOpenFailure g_lastOpenFailure;

constexpr unsigned kWriteConstantMs = 100;
constexpr unsigned kWritePerByteMs = 1;

} // namespace

CPortCom::~CPortCom() {
    if (m_bOpen)
        Close();
}

bool CPortCom::Open(int index, unsigned readTimeoutMs) {
    m_bOpen = false;
    CloseTty(g_comPort);
    m_loneRun.reset();
    ComPortRun* run = ComPortRun::OfThisThread();
    if (run == nullptr)
        run = &m_loneRun.emplace();

    const std::string device = run->Claim(index, g_lastOpenFailure);
    if (!device.empty())
        g_comPort = OpenTty(device, g_lastOpenFailure.error);
    if (!g_comPort.IsValid()) {
        if (!device.empty())
            run->OpenFailed(index, g_lastOpenFailure);
        m_loneRun.reset();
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

bool CPortCom::WriteByte(std::uint8_t byte) {
    const Deadline deadline{std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs)};
    return WriteWithin(g_comPort.Get(), &byte, 1, deadline) &&
           DrainWithin(g_comPort.Get(), deadline);
}

bool CPortCom::WriteString(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const Deadline deadline{
        std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs * text.size())};
    return WriteWithin(g_comPort.Get(), reinterpret_cast<const std::uint8_t*>(text.data()),
                       text.size(), deadline) &&
           DrainWithin(g_comPort.Get(), deadline);
}

bool CPortCom::ReadByte(std::uint8_t& byte) {
    return ReadByteWithin(g_comPort.Get(), static_cast<int>(m_readTimeoutMs) + 1, byte);
}

const PortOpenFailure& CPortCom::LastOpenFailure() {
    return g_lastOpenFailure;
}

} // namespace quelvar

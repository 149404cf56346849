#include "netlink/UdpSocket.h"

#include "netlink/DottedAddress.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <chrono>

namespace quelvar {

namespace {

// The address as the window's field and the console write it, read as a C string (up to
// any NUL byte), as a system call would read it. Only that spelling: the system's own
// readings take "010" for octal, so it names no one address. Not 0.0.0.0: Linux would
// connect it to this machine itself, where the module cannot be, and Windows refuses it.
std::optional<DottedNumbers> ModuleAddress(const std::string& address) {
    const std::string_view text(address.c_str());
    const std::optional<DottedNumbers> numbers = ReadDottedAddress(text);
    if (!numbers || DottedAddressText(*numbers) != text || *numbers == DottedNumbers{})
        return std::nullopt;
    return numbers;
}

} // namespace

bool CUdpSocket::Open(std::uint16_t localPort, const std::string& address, std::uint16_t remotePort,
                      unsigned timeoutMs) {
    Close();
    m_failure = {};
    m_deadline.emplace(std::chrono::milliseconds(timeoutMs));
    // Before any system call: a bad address is the cause, whatever else may fail.
    const std::optional<DottedNumbers> module = ModuleAddress(address);
    if (!module) {
        m_failure = {.kind = CauseKind::BadAddress,
                     .error = SystemErrors::kInvalidArgument,
                     .call = "connect"};
        return false;
    }
    return m_socket.Open(localPort, *module, remotePort, *m_deadline, m_failure);
}

bool CUdpSocket::SendText(std::string_view payload) {
    return m_socket.Send(payload, m_failure);
}

std::optional<std::size_t> CUdpSocket::Receive(ReplyBuffer& buffer, const CancelRequest* cancel) {
    buffer.fill(0);
    const Deadline expired(std::chrono::milliseconds(0));
    const Deadline& deadline = m_deadline ? *m_deadline : expired;
    if (cancel == nullptr)
        return m_socket.Receive(buffer, deadline, m_failure);
    // With a cancellation request to watch, the wait goes in slices. Once the deadline has
    // passed, a reply already waiting is still taken.
    while (true) {
        const int remainingMs = deadline.RemainingMs();
        const int waitMs = std::min(remainingMs, kCancelCheckIntervalMs);
        // Each slice starts without a cause: only the last one's is the wait's.
        m_failure = {};
        const std::optional<std::size_t> length =
            m_socket.Receive(buffer, Deadline(std::chrono::milliseconds(waitMs)), m_failure);
        if (length || m_failure.kind != CauseKind::TimedOut || waitMs >= remainingMs ||
            cancel->Requested())
            return length;
    }
}

} // namespace quelvar

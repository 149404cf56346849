#pragma once

#include "link/CancelRequest.h"
#include "link/LinkCause.h"
#include "netlink/DatagramSocket.h"
#include "netlink/ReplyDecoding.h"
#include "platform/Deadline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

// One exchange with the module: a UDP socket bound to the local port on every interface
// and connected to the module, at most one datagram sent, at most one reply taken, all
// before a deadline fixed when the socket is opened. Lives for one exchange only.
class CUdpSocket {
public:
    CUdpSocket() = default;
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Binds localPort (without address reuse: a port that another socket holds fails),
    // connects to address:remotePort and starts the time-out. False when any step fails,
    // also for 0.0.0.0 and for any text but an address written "%d.%d.%d.%d" (BadAddress).
    bool Open(std::uint16_t localPort, const std::string& address, std::uint16_t remotePort,
              unsigned timeoutMs);

    // Sends one datagram holding exactly the characters of `payload`.
    bool SendText(std::string_view payload);

    // Waits until the deadline for one datagram from the module, into a zeroed buffer.
    // Returns its length, or nothing on time-out, on a receive error (an ICMP
    // "port unreachable" among them) or for a datagram longer than the buffer. A request on
    // `cancel` ends the wait within kCancelCheckIntervalMs, as the time-out would.
    std::optional<std::size_t> Receive(ReplyBuffer& buffer, const CancelRequest* cancel = nullptr);

    void Close() { m_socket.Close(); }

    // Why the last Open, SendText or Receive failed: the system's error and the call, or
    // the time-out.
    const LinkCause& Failure() const { return m_failure; }

private:
    DatagramSocket m_socket;
    std::optional<Deadline> m_deadline;
    LinkCause m_failure;
};

} // namespace quelvar

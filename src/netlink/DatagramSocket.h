#pragma once

#include "link/LinkCause.h"
#include "netlink/DottedAddress.h"
#include "platform/Deadline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelvar {

// The system's UDP socket, as one exchange with the module uses it. One implementation
// per operating system. Every failure leaves its cause in `failure`; the socket is closed
// when the object goes.
class DatagramSocket {
public:
    DatagramSocket() = default;
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    ~DatagramSocket() { Close(); }

    // A socket bound to `localPort` on every local interface (without address reuse: a
    // port that another socket holds fails) and connected to module:remotePort, so that
    // it takes datagrams from there alone. `deadline` bounds any wait for the port.
    bool Open(std::uint16_t localPort, const DottedNumbers& module, std::uint16_t remotePort,
              const Deadline& deadline, LinkCause& failure);

    // Sends `payload` as one datagram; false unless all of it left.
    bool Send(std::string_view payload, LinkCause& failure);

    // Waits until the deadline for one datagram from the module and copies it into
    // `buffer`. Once the deadline has passed, a datagram already waiting is still taken.
    // Nothing on time-out (TimedOut), on an error reported on the socket (an ICMP "port
    // unreachable" is Refused) and for a datagram longer than `buffer` (Unexpected).
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, const Deadline& deadline,
                                       LinkCause& failure);

    void Close();

private:
    // The system's socket: a descriptor on POSIX, a SOCKET on Windows; -1 when closed.
    std::intptr_t m_handle = -1;
    DottedNumbers m_module{};
    std::uint16_t m_modulePort = 0;
};

} // namespace quelvar

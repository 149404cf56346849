#pragma once

#include "posix/UniqueFd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace quelvar::test {

// Datagrams from strangers, sent on a thread of its own to a port of 127.0.0.1 as fast as
// loopback takes them, until the object goes: from another port of the module's address,
// and from another address (127.0.0.2) at the module's port. They hold what a loader could
// take for a reply: ACK, NAK with a reason letter, an empty and an oversized datagram.
class DatagramFlood {
public:
    DatagramFlood(std::uint16_t targetPort, std::uint16_t modulePort);
    ~DatagramFlood();
    DatagramFlood(const DatagramFlood&) = delete;
    DatagramFlood& operator=(const DatagramFlood&) = delete;

    // False when a sender could not be set up (the reason has been reported to the test).
    bool IsRunning() const { return m_thread.joinable(); }
    std::size_t Sent() const { return m_sent.load(); }

private:
    void Send(std::uint16_t targetPort);

    UniqueFd m_otherPort;
    UniqueFd m_otherAddress;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_sent{0};
    std::thread m_thread;
};

} // namespace quelvar::test

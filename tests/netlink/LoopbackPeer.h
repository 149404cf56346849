#pragma once

#include "posix/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::test {

// A free UDP port on every interface at the time of the call.
std::uint16_t FreeUdpPort();

struct Datagram {
    std::string bytes;
    std::uint16_t fromPort = 0;
};

// A UDP socket on a loopback address, standing in for the module where a test needs
// byte-exact control over what comes back (or a stranger that sends from elsewhere).
class LoopbackPeer {
public:
    explicit LoopbackPeer(const std::string& address = "127.0.0.1", std::uint16_t port = 0);

    std::uint16_t Port() const { return m_port; }

    // Waits up to `timeoutMs` for one datagram.
    std::optional<Datagram> Receive(int timeoutMs);

    void SendTo(std::uint16_t port, const std::string& bytes,
                const std::string& address = "127.0.0.1");

    // Everything that arrives until `quietMs` pass without a datagram.
    std::vector<std::string> Drain(int quietMs);

private:
    UniqueFd m_socket;
    std::uint16_t m_port = 0;
};

// Answers every request on its own thread: `answer(request, index)` gives the reply's
// bytes, or nothing to stay silent. Keeps every request it received.
class ScriptedPeer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string&, std::size_t)>;

    explicit ScriptedPeer(Answer answer);
    ~ScriptedPeer();

    std::uint16_t Port() const { return m_peer.Port(); }
    std::vector<std::string> Requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    LoopbackPeer m_peer;
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quelvar::test

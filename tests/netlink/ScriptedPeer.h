#pragma once

#include "UdpTestClient.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::test {

// A module stand-in with byte-exact replies: answers every request on its own thread with
// `answer(request, index)`, or stays silent when that gives nothing. Keeps every request.
class ScriptedPeer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string&, std::size_t)>;

    explicit ScriptedPeer(Answer answer);
    ~ScriptedPeer();

    std::uint16_t Port() const { return m_peer.Port(); }
    std::vector<std::string> Requests() const;

private:
    UdpTestClient m_peer;
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quelvar::test

/*
 * Answers datagrams on a thread of its own: each request is stored under the mutex, then passed
 * with its index to the scripted answer. The destructor sets the stop flag and joins.
 */
#include "ScriptedPeer.h"

namespace quelvar::test {

ScriptedPeer::ScriptedPeer(Answer answer) : m_answer(std::move(answer)) {
    m_thread = std::thread([this] {
        while (!m_stop) {
            // The short wait lets the loop see m_stop within about 20ms.
            const std::optional<ReceivedDatagram> request =
                m_peer.Receive(std::chrono::milliseconds(20));
            if (!request)
                continue;
            std::size_t index;
            {
                // Released before m_answer runs, so a slow answer does not block Requests().
                const std::lock_guard lock(m_mutex);
                index = m_requests.size();
                m_requests.push_back(request->bytes);
            }
            if (const std::optional<std::string> reply = m_answer(request->bytes, index))
                m_peer.SendTo(request->fromPort, *reply);
        }
    });
}

ScriptedPeer::~ScriptedPeer() {
    m_stop = true;
    m_thread.join();
}

std::vector<std::string> ScriptedPeer::Requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace quelvar::test

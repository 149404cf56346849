// libFuzzer target: the module's replies over the network, as the link test receives and
// decodes them through a real exchange on loopback.
//
// A peer stands in for the module. When the exchange's "TEST" datagram reaches it, it sends
// the datagrams of the input, each from the module's own socket or from a stranger's. The
// result must be what the first of the module's datagrams means, worked out here without the
// project's code: a datagram longer than the 10-byte reply is never decoded (no reply, an
// unexpected-reply cause); otherwise byte 0 is the status (0x06 ACK, 0x15 NAK, anything else
// a NAK without reason) and byte 5 of a NAK its reason letter, the bytes a short datagram
// lacks reading 0. A stranger's datagram never counts.
//
// Input layout: a sequence of datagrams, each one header byte and its bytes. The header's
// low 5 bits are the length (31: 11..42 bytes, the rest of the length in the next byte), bit
// 5 sends it from the stranger. Input that runs out ends the sequence. When no datagram
// comes from the module, an ACK is added at the end, so that no execution waits for the
// time-out (the time-out is the exchange tests' business).

#include "UdpTestClient.h"
#include "link/LinkCause.h"
#include "netlink/NetworkCommands.h"
#include "netlink/NetworkSettings.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quelvar;
using namespace std::chrono_literals;

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "NetworkReplyFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

struct Datagram {
    std::string bytes;
    bool fromStranger = false;
};

std::vector<Datagram> ParseScript(const std::uint8_t* data, std::size_t size) {
    std::vector<Datagram> script;
    std::size_t pos = 0;
    while (pos < size && script.size() < 32) {
        const std::uint8_t header = data[pos++];
        std::size_t length = header & 0x1F;
        if (length == 0x1F) {
            if (pos >= size)
                break;
            length = 11 + data[pos++] % 32;
        }
        if (length > size - pos)
            length = size - pos;
        script.push_back(
            {std::string(reinterpret_cast<const char*>(data + pos), length), (header & 0x20) != 0});
        pos += length;
    }
    return script;
}

ModuleReply ExpectedReply(const std::string& datagram) {
    if (datagram.size() > 10)
        return REPLY_NONE;
    const auto byteAt = [&](std::size_t i) {
        return i < datagram.size() ? static_cast<std::uint8_t>(datagram[i]) : std::uint8_t{0};
    };
    if (byteAt(0) == 0x06)
        return REPLY_ACK;
    if (byteAt(0) != 0x15)
        return REPLY_NAK;
    switch (byteAt(5)) {
    case 'F':
        return REPLY_BAD_FORMAT;
    case 'E':
        return REPLY_ERASE_FAILED;
    case 'W':
        return REPLY_WRITE_FAILED;
    case 'N':
        return REPLY_BUSY;
    case 'A':
        return REPLY_BAD_ADDRESS;
    case 'C':
        return REPLY_BAD_COUNT;
    default:
        return REPLY_NAK;
    }
}

// The module: answers every request with the script set for the current execution.
class ScriptedModule {
public:
    ScriptedModule() : m_thread([this] { Serve(); }) {}
    ~ScriptedModule() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_thread.join();
    }
    ScriptedModule(const ScriptedModule&) = delete;
    ScriptedModule& operator=(const ScriptedModule&) = delete;

    std::uint16_t Port() const { return m_module.Port(); }

    // Waits until the previous script has been sent in full, so that none of its datagrams
    // can reach the next exchange.
    void SetScript(std::vector<Datagram> script) {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_answering; });
        m_script = std::move(script);
    }

private:
    void Serve() {
        while (true) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
            }
            const auto request = m_module.Receive(50ms);
            if (!request)
                continue;
            std::unique_lock lock(m_mutex);
            m_answering = true;
            for (const Datagram& datagram : m_script) {
                test::UdpTestClient& sender = datagram.fromStranger ? m_stranger : m_module;
                sender.SendTo(request->fromPort, datagram.bytes);
            }
            m_answering = false;
            lock.unlock();
            m_idle.notify_all();
        }
    }

    test::UdpTestClient m_module;
    test::UdpTestClient m_stranger;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Datagram> m_script;
    bool m_answering = false;
    bool m_stopping = false;
    std::thread m_thread; // last: it uses the members above
};

ScriptedModule* g_module = nullptr;
// Two local ports taken in turn: a datagram of one execution still under way on loopback
// meets a closed port, not the next execution's exchange.
NetworkSettings g_settings[2];
unsigned g_executions = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static ScriptedModule module;
    g_module = &module;
    for (NetworkSettings& settings : g_settings) {
        settings.localPort = test::FreeUdpPort();
        settings.remotePort = module.Port();
        // Long enough never to pass while the module's answer is under way on a loaded
        // machine.
        settings.linkTestTimeoutMs = 2000;
    }
    while (g_settings[1].localPort == g_settings[0].localPort)
        g_settings[1].localPort = test::FreeUdpPort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Datagram> script = ParseScript(data, size);
    const Datagram* first = nullptr;
    for (const Datagram& datagram : script) {
        if (!datagram.fromStranger) {
            first = &datagram;
            break;
        }
    }
    if (first == nullptr) {
        script.push_back({"\x06", false});
        first = &script.back();
    }
    const ModuleReply expected = ExpectedReply(first->bytes);
    const bool oversized = first->bytes.size() > 10;
    g_module->SetScript(script);

    LinkCause cause;
    ModuleReply reply = TestLink(g_settings[g_executions++ % 2], "127.0.0.1", &cause);
    if (reply == REPLY_SOCKET_ERROR && cause.kind == CauseKind::PortInUse)
        return 0; // another program took the local port meanwhile: nothing to judge
    if (reply == REPLY_NONE && cause.kind == CauseKind::TimedOut) {
        // The module's answer was due long before the time-out: a machine that stalled the
        // module's thread that long gets one more try before it counts.
        g_module->SetScript(script);
        reply = TestLink(g_settings[g_executions++ % 2], "127.0.0.1", &cause);
    }
    if (reply != expected)
        std::fprintf(stderr, "reply %s (cause %s), expected %s\n", ReplyName(reply),
                     CauseKindName(cause.kind), ReplyName(expected));
    REQUIRE(reply == expected);
    if (oversized)
        REQUIRE(cause.kind == CauseKind::Unexpected && cause.error == EMSGSIZE);
    else
        REQUIRE(cause.kind == CauseKind::None);
    return 0;
}

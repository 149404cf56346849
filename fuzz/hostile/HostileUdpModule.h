#pragma once

#include "hostile/ModuleScript.h"
#include "hostile/MoveQueue.h"
#include "module-sim/ModuleThread.h"
#include "posix/UniqueFd.h"

#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace quelvar::hostile {

// A module on 127.0.0.1 that answers each datagram it receives as its script says, on its
// own thread: from its socket, from another port or another address, late, several times,
// or not at all; it may close its socket for good (the loader then gets "port
// unreachable"). It sends to wherever the last datagram came from.
class HostileUdpModule {
public:
    explicit HostileUdpModule(ModuleScript& script) : m_script(script) {}
    ~HostileUdpModule() { Stop(); }
    HostileUdpModule(const HostileUdpModule&) = delete;
    HostileUdpModule& operator=(const HostileUdpModule&) = delete;

    // Binds a free port of 127.0.0.1 and starts the thread. False with the reason in `error`.
    bool Start(std::string& error);
    // Ends the thread and closes every socket.
    void Stop();

    std::uint16_t Port() const { return m_port; }

private:
    void Serve();
    void Receive();
    void Carry(const Move& move);
    int SocketFor(Sender sender);
    void Vanish();

    ModuleScript& m_script;
    modulesim::ModuleThread m_thread;
    std::uint16_t m_port = 0;
    // The module's thread's own while it runs.
    UniqueFd m_socket;
    UniqueFd m_otherPort;
    UniqueFd m_otherAddress;
    std::optional<sockaddr_in> m_loader;
    MoveQueue m_queue;
};

} // namespace quelvar::hostile

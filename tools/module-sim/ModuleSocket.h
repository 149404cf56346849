#pragma once

#include "module-sim/WakeSignal.h"
#include "netlink/DottedAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quelvar::modulesim {

struct Endpoint {
    DottedNumbers address{};
    std::uint16_t port = 0;
};

// "127.0.0.1:11"
std::string EndpointText(const Endpoint& endpoint);

// The substitute module's UDP socket: bound, never blocking, it tells the address each
// datagram was sent to and sends its replies from there. One implementation per system.
class ModuleSocket {
public:
    ModuleSocket();
    ~ModuleSocket();
    ModuleSocket(ModuleSocket&&) noexcept;
    ModuleSocket& operator=(ModuleSocket&&) noexcept;

    // Bound to `local` (port 0: any free one). False with the reason in `error`.
    bool Bind(const Endpoint& local, std::string& error);
    bool IsValid() const;
    void Close();

    // The address and port it is bound to.
    Endpoint Local() const;

    enum class Wait { Datagram, Woken, TimedOut, Failed };
    // Until a datagram waits, `wake` is raised or `timeoutMs` has passed (-1: no limit);
    // Failed with the reason in `error`.
    Wait WaitForDatagram(const WakeSignal& wake, int timeoutMs, std::string& error);

    struct Received {
        std::size_t length = 0;
        Endpoint from;
        DottedNumbers to{}; // the local address it was sent to
    };
    // The next datagram, into `buffer` (cut to its size); nothing when none waits or the
    // receive fails, then with the reason in `error`.
    std::optional<Received> Receive(std::span<char> buffer, std::string& error);

    // One datagram of `bytes` to `to`. A socket bound to every interface sends it from
    // `from`, the address its request was sent to. False with the reason in `error`.
    bool Send(std::span<const std::uint8_t> bytes, const Endpoint& to, const DottedNumbers& from,
              std::string& error);

private:
    struct System; // the system's socket and what comes with it
    std::unique_ptr<System> m_system;
};

} // namespace quelvar::modulesim

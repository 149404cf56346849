#pragma once

#include "module-sim/Fault.h"
#include "module-sim/ModuleBehaviour.h"
#include "module-sim/ModuleImage.h"
#include "netlink/ReplyDecoding.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::modulesim {

struct UdpModuleConfig {
    std::string address = "127.0.0.1"; // dotted IPv4; 0.0.0.0 listens on every interface
    std::uint16_t port = 0;            // 0: any free port (read it with GetPort)
    // Where the flash report goes: the address the S7 came from, at this port; 0 is the
    // port the S7 came from (the program binds the same local port for every exchange).
    std::uint16_t reportPort = 0;
    // Source of the replies of the other-address fault: this address with the module's
    // port, or with any free port when that one cannot be had (a module on 0.0.0.0).
    std::string otherAddress = "127.0.0.2";
    std::uint16_t otherPort = 0; // source port of the other-port fault; 0: any free port
    std::size_t replyLength = kReplyBufferSize; // datagram length of ACK and NAK, 6..10
    // When set, the image is written there (ModuleImage::ToText) each time the flash
    // delay after an accepted S7 ends, before the report is sent.
    std::string imagePath;
    bool keepRequestLog = true; // GetRequests; off for very long runs
    ModuleConfig module;
    // Called on the module's thread with one line of text for every request received,
    // reply sent or withheld, flash report and error. Must not call back into the module.
    std::function<void(const std::string& line)> onEvent;
};

// The substitute module on UDP: one socket at the configured address and port, served on a
// thread of its own from Start until Stop or destruction. Late replies and the flash
// report wait on that thread's timer without holding up the requests that follow.
// Every member may be called from any thread.
class UdpModule {
public:
    explicit UdpModule(UdpModuleConfig config);
    ~UdpModule(); // stops the module; pending late replies and reports are dropped
    UdpModule(const UdpModule&) = delete;
    UdpModule& operator=(const UdpModule&) = delete;

    // Binds the socket and starts the thread. False with the reason in `error` when the
    // address is not a dotted IPv4 address, the port cannot be bound, a fault cannot be
    // carried out on UDP (FaultUnsupportedReason), or it is running.
    bool Start(std::string& error);
    void Stop(); // returns once the thread has ended; the module can then be started again

    bool IsRunning() const;
    std::uint16_t GetPort() const; // the bound port, 0 before the first Start
    const std::string& GetAddress() const;

    // Replaces the faults; false, leaving them as they were, when one of them cannot be
    // carried out on UDP (FaultUnsupportedReason).
    bool SetFaults(std::vector<Fault> faults);

    // The image since the last header, and the one written at the last flash (empty
    // before any).
    ModuleImage GetImage() const;
    ModuleImage GetFlashedImage() const;

    // Requests are counted and logged before they are answered, flash reports when they
    // are due: once the image has been written and before the report leaves. So a test
    // that has its reply can read the count at once.
    std::vector<LoggedRequest> GetRequests() const;
    std::size_t GetRequestCount() const;     // counted also without the request log
    std::size_t GetFlashReportCount() const; // sent or withheld

    // Wait until that many requests have been received (or flash reports have been due);
    // false at the time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quelvar::modulesim

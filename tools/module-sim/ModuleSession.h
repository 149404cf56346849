#pragma once

#include "module-sim/Fault.h"
#include "module-sim/ModuleBehaviour.h"
#include "module-sim/ModuleImage.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::modulesim {

// What the session's lock guards. A transport reads and changes it through Read and
// Change, together with state of its own that the same lock guards.
struct SessionState {
    explicit SessionState(ModuleConfig module) : behaviour(std::move(module)) {}

    ModuleBehaviour behaviour;
    ModuleImage flashedImage; // the image written at the last flash
    std::vector<LoggedRequest> log;
    std::size_t requestCount = 0;
    std::size_t replyCount = 0; // a serial line counts its replies and hooks
    std::size_t flashReportCount = 0;
    std::size_t hookCount = 0;
    bool running = false;
};

// What a module is, whatever carries its requests: the protocol core and what the tests
// read of it, the trace lines, and the image file written at flash time. A transport
// (UdpModule, SerialModule) holds one and adds the carrying.
class ModuleSession {
public:
    using Counter = std::size_t SessionState::*;
    using EventSink = std::function<void(const std::string& line)>;

    // How a flash report is counted: with the image, before it leaves (UDP), or by the
    // transport once it has gone out (a serial line, which also counts its replies).
    enum class ReportCount { WithImage, ByTransport };

    ModuleSession(ModuleConfig module, Transport transport, bool keepRequestLog,
                  std::string imagePath, EventSink onEvent);

    // Lines are only made when someone reads them: a long upload makes many.
    bool Tracing() const { return static_cast<bool>(m_onEvent); }
    void Emit(const std::string& line) const {
        if (Tracing())
            m_onEvent(line);
    }

    // Module thread: the decision on one request, logged (with its sender) and counted
    // before it is answered; with the image to flash when an S7 was taken.
    struct Handled {
        Decision decision;
        std::shared_ptr<const ModuleImage> imageToFlash;
    };
    Handled Handle(std::string_view request, std::string from);

    // Module thread, when the flash delay ends: writes the image file, when there is one,
    // and keeps the image as the flashed one.
    void Flash(const ModuleImage& image, ReportCount count);
    void Count(Counter counter);
    void Halt(const std::string& why); // the module's thread ends on an error

    // The first reason why one of the faults cannot be carried out on this transport;
    // empty when all can.
    std::string UnsupportedReason(const std::vector<Fault>& faults) const;
    bool SetFaults(std::vector<Fault> faults); // false, and nothing changes, when unsupported
    std::vector<Fault> GetFaults() const;

    bool IsRunning() const;
    ModuleImage GetImage() const;
    ModuleImage GetFlashedImage() const;
    std::vector<LoggedRequest> GetRequests() const;
    std::size_t GetCount(Counter counter) const;
    bool WaitForCount(Counter counter, std::size_t count, std::chrono::milliseconds timeout) const;

    // Reads under the lock.
    template <typename Reader> auto Read(Reader reader) const {
        std::lock_guard lock(m_mutex);
        return reader(static_cast<const SessionState&>(m_state));
    }

    // Changes under the lock, then wakes every waiter.
    template <typename Changer> void Change(Changer changer) {
        {
            std::lock_guard lock(m_mutex);
            changer(m_state);
        }
        m_changed.notify_all();
    }

    // False at the time-out.
    template <typename Predicate>
    bool WaitUntil(std::chrono::milliseconds timeout, Predicate predicate) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_state); });
    }

private:
    const Transport m_transport;
    const bool m_keepRequestLog;
    const std::string m_imagePath;
    const EventSink m_onEvent;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    SessionState m_state;
};

} // namespace quelvar::modulesim

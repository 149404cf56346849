/*
 * Wraps the protocol core in one lock, so that a module thread can handle requests while other
 * threads read its state or change its faults. Handle takes the lock itself; the other methods
 * reach the state through Read, Change and WaitUntil, and every change wakes the waiters. The
 * image file and the trace lines are dealt with outside the lock, so a slow disk or sink does not
 * hold up readers.
 */
#include "module-sim/ModuleSession.h"

namespace quelvar::modulesim {

ModuleSession::ModuleSession(ModuleConfig module, Transport transport, bool keepRequestLog,
                             std::string imagePath, EventSink onEvent)
    : m_transport(transport), m_keepRequestLog(keepRequestLog), m_imagePath(std::move(imagePath)),
      m_onEvent(std::move(onEvent)), m_state(std::move(module)) {}

ModuleSession::Handled ModuleSession::Handle(std::string_view request, std::string from) {
    Handled handled;
    {
        std::lock_guard lock(m_mutex);
        handled.decision = m_state.behaviour.Handle(request);
        // The image is copied while the lock is held, because a new header may clear it before the
        // flash delay ends.
        if (handled.decision.flashReport)
            handled.imageToFlash =
                std::make_shared<const ModuleImage>(m_state.behaviour.GetImage());
        if (m_keepRequestLog)
            m_state.log.push_back(
                LoggedRequest{std::move(from), std::string(request), handled.decision});
        ++m_state.requestCount;
    }
    m_changed.notify_all();
    return handled;
}

// A failed file write is only reported: the image still becomes the flashed one. The file is dealt
// with before the state changes, so whoever waits for a report counted here does not look for the
// file too early.
void ModuleSession::Flash(const ModuleImage& image, ReportCount count) {
    if (!m_imagePath.empty()) {
        if (WriteImageFile(m_imagePath, image))
            Emit("   image written to " + m_imagePath + " (" + std::to_string(image.ByteCount()) +
                 " bytes)");
        else
            Emit("!! cannot write the image to " + m_imagePath);
    }
    Change([&](SessionState& state) {
        state.flashedImage = image;
        if (count == ReportCount::WithImage)
            ++state.flashReportCount;
    });
}

void ModuleSession::Count(Counter counter) {
    Change([counter](SessionState& state) { ++(state.*counter); });
}

void ModuleSession::Halt(const std::string& why) {
    Emit("!! " + why + "; the module stops");
    Change([](SessionState& state) { state.running = false; });
}

std::string ModuleSession::UnsupportedReason(const std::vector<Fault>& faults) const {
    for (const Fault& fault : faults)
        if (std::string reason = FaultUnsupportedReason(fault, m_transport); !reason.empty())
            return reason;
    return {};
}

// The transport never changes, so the check needs no lock. One unsupported fault rejects the whole
// list and the old one stays.
bool ModuleSession::SetFaults(std::vector<Fault> faults) {
    if (!UnsupportedReason(faults).empty())
        return false;
    Change([&](SessionState& state) { state.behaviour.SetFaults(std::move(faults)); });
    return true;
}

// Returns a copy, which stays valid when the faults are replaced after the lock is released.
std::vector<Fault> ModuleSession::GetFaults() const {
    return Read([](const SessionState& state) { return state.behaviour.GetConfig().faults; });
}

bool ModuleSession::IsRunning() const {
    return Read([](const SessionState& state) { return state.running; });
}

ModuleImage ModuleSession::GetImage() const {
    return Read([](const SessionState& state) { return state.behaviour.GetImage(); });
}

ModuleImage ModuleSession::GetFlashedImage() const {
    return Read([](const SessionState& state) { return state.flashedImage; });
}

std::vector<LoggedRequest> ModuleSession::GetRequests() const {
    return Read([](const SessionState& state) { return state.log; });
}

std::size_t ModuleSession::GetCount(Counter counter) const {
    return Read([counter](const SessionState& state) { return state.*counter; });
}

// The test is for at least the count, so a waiter that wakes after several increments still
// succeeds.
bool ModuleSession::WaitForCount(Counter counter, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
    return WaitUntil(timeout, [&](const SessionState& state) { return state.*counter >= count; });
}

} // namespace quelvar::modulesim

#pragma once

#include "module-sim/ModuleBehaviour.h"
#include "module-sim/ModuleImage.h"
#include "module-sim/ModuleSession.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quelvar::modulesim {

using SteadyClock = std::chrono::steady_clock;

// A reply or flash report to send, or to withhold, when its time has come. A transport
// derives what it needs to carry it out.
struct Outgoing {
    std::optional<Answer> answer;
    std::string what; // "record #3", "flash report"
    std::string note; // added to the line that reports it
    bool flashReport = false;
    std::shared_ptr<const ModuleImage> image; // flash report: the image it reports on
};

// The reply the decision gives, noting the module's own answer when a fault changed it.
Outgoing ReplyOutgoing(const Decision& decision, std::string name);
// The flash report an accepted S7 makes due, on the image taken at that S7.
Outgoing FlashReportOutgoing(const Reply& report, std::shared_ptr<const ModuleImage> image);

// A poll time-out in milliseconds until `when` (0 once it has passed; -1 without one).
int PollTimeoutMs(std::optional<SteadyClock::time_point> when);

// What is not due at once waits here, on the module's thread, in the order it falls due:
// a late reply does not hold up the requests that follow.
template <typename Message> class OutgoingQueue {
public:
    // Delivers a message without delay at once; keeps a later one for TakeDue.
    template <typename Deliver>
    void Dispatch(Message message, unsigned delayMs, const ModuleSession& session,
                  Deliver&& deliver) {
        if (delayMs == 0) {
            deliver(message);
            return;
        }
        if (!message.flashReport) {
            session.Emit("   reply to " + message.what + " due in " + std::to_string(delayMs) +
                         " ms");
            message.note += " (" + std::to_string(delayMs) + " ms late)";
        }
        m_pending.emplace(SteadyClock::now() + std::chrono::milliseconds(delayMs),
                          std::move(message));
    }

    // Keeps a message for TakeDue, `delay` from now, without a line in the log: the rest of
    // a message that is sent piece by piece.
    void Postpone(Message message, SteadyClock::duration delay) {
        m_pending.emplace(SteadyClock::now() + delay, std::move(message));
    }

    // The earliest message whose time has come, taken out of the queue.
    std::optional<Message> TakeDue() {
        if (m_pending.empty() || m_pending.begin()->first > SteadyClock::now())
            return std::nullopt;
        std::optional<Message> due(std::move(m_pending.begin()->second));
        m_pending.erase(m_pending.begin());
        return due;
    }

    std::optional<SteadyClock::time_point> NextDue() const {
        if (m_pending.empty())
            return std::nullopt;
        return m_pending.begin()->first;
    }

    void Clear() { m_pending.clear(); }

private:
    std::multimap<SteadyClock::time_point, Message> m_pending;
};

} // namespace quelvar::modulesim

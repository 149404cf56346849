/*
 * Builds the messages a transport queues and turns the next due time into a poll time-out.
 */
#include "module-sim/OutgoingQueue.h"

#include "module-sim/EventText.h"

namespace quelvar::modulesim {

Outgoing ReplyOutgoing(const Decision& decision, std::string name) {
    Outgoing reply;
    reply.answer = decision.reply.answer;
    reply.what = std::move(name);
    const Answer own = OwnAnswer(decision.verdict);
    // A withheld reply has no answer, which also differs from the module's own, so it is noted
    // too.
    if (decision.reply.answer != std::optional(own))
        reply.note = " (fault; the module's answer: " + AnswerText(own) + ")";
    return reply;
}

Outgoing FlashReportOutgoing(const Reply& report, std::shared_ptr<const ModuleImage> image) {
    Outgoing outgoing;
    outgoing.answer = report.answer;
    outgoing.what = "flash report";
    outgoing.flashReport = true;
    outgoing.image = std::move(image);
    return outgoing;
}

int PollTimeoutMs(std::optional<SteadyClock::time_point> when) {
    if (!when)
        return -1;
    const auto left = *when - SteadyClock::now();
    if (left <= SteadyClock::duration::zero())
        return 0;
    // Rounded up so that poll does not wake early: 1.2 ms left gives 2, not 1.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace quelvar::modulesim

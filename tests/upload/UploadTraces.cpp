/*
 * Builds, as lines of text, the trace an upload run is expected to leave. TraceUntil lays the
 * lines down in step order and returns early at the first step that is not passed. The two
 * whole-run functions call it for the shared beginning and append the ending, either a failure
 * report or the success lines. The link changes only some status and log texts and the numbering
 * of the positions. Nothing is kept between calls.
 */
#include "UploadTraces.h"

namespace quelvar::test {

namespace {

// The labels under the icons, by step.
const char* const kStepLabels[] = {"Link test", "Local check", "Erased", "Received", "Flashed"};

void Append(std::vector<std::string>& trace, std::initializer_list<std::string> lines) {
    trace.insert(trace.end(), lines);
}

// Records 0..count-1 acknowledged: the position after record i is i.
void Positions(std::vector<std::string>& trace, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        trace.push_back("pos " + std::to_string(i));
}

} // namespace

std::vector<std::string> TraceUntil(Link link, int stepsDone, std::size_t total, std::size_t sent) {
    const bool network = link == Link::Network;
    std::vector<std::string> trace = {"lock", "log Start loading firmware", "busy start"};
    Append(trace, {network ? "status Test Link..." : "status Wait for bootloader hook..."});
    if (stepsDone < 1)
        return trace;
    Append(trace,
           {"icon Link test done", network ? "log Link test -> OK" : "log Bootloader hook -> OK",
            "status Check firmware file..."});
    if (stepsDone < 2)
        return trace;
    Append(trace, {"icon Local check done", "log Local firmware check -> OK",
                   "status Flash buffer erase..."});
    if (stepsDone < 3)
        return trace;
    Append(trace, {"icon Erased done", "log Erase -> OK", "busy stop", "status Send firmware...",
                   "range " + std::to_string(total)});
    // With exactly three steps passed, the run stops within the sending. For sent = 2 the network
    // link gives pos 0, pos 1 and the serial link pos 1, pos 2; both then go back to pos 0, even
    // when nothing was acknowledged.
    if (stepsDone < 4) {
        // The serial sending counts i + 1 after record i.
        for (std::size_t i = 0; i < sent; ++i)
            trace.push_back("pos " + std::to_string(network ? i : i + 1));
        trace.push_back("pos 0");
        return trace;
    }
    if (network)
        Positions(trace, total);
    else
        for (std::size_t i = 1; i <= total; ++i)
            trace.push_back("pos " + std::to_string(i));
    Append(trace, {"pos 0", "icon Received done", "log Firmware sending -> OK", "busy start",
                   network ? "status Flash firmware and restart..." : "status Flash firmware..."});
    return trace;
}

std::vector<std::string> FailedRunTrace(Link link, UploadStep failingStep,
                                        const ExpectedFailure& failure, std::size_t total,
                                        std::size_t sent) {
    // The steps come in the order of their numbers: the failing one is preceded by as many.
    std::vector<std::string> trace = TraceUntil(link, static_cast<int>(failingStep), total, sent);
    // The lines of the erase step already hold busy stop, and the sending starts no new one, so a
    // failed sending must not get a second. For the other steps the last busy line is still a
    // start.
    if (failingStep != STEP_SEND)
        trace.push_back("busy stop");
    Append(trace, {std::string("icon ") + kStepLabels[failingStep] + " failed",
                   "status " + failure.status, "log " + failure.reasonLine});
    const std::string box = "message error " + failure.caption + " | " + failure.boxText;
    if (failure.boxFirst)
        Append(trace, {box, "log Firmware loading fails"});
    else
        Append(trace, {"log Firmware loading fails", box});
    trace.push_back("unlock");
    return trace;
}

std::vector<std::string> SuccessfulRunTrace(Link link, std::size_t total) {
    // Four passed steps leave the trace after the second busy start, with the flashing under way.
    std::vector<std::string> trace = TraceUntil(link, 4, total);
    Append(trace, {"busy stop", "icon Flashed done", "log Firmware flashing -> OK",
                   "status Firmware loaded...", "log Firmware loading succeed",
                   "message information Success | Firmware loading succeed", "unlock"});
    return trace;
}

} // namespace quelvar::test

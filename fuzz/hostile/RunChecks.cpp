/*
 * Judges a finished upload by the trace and the outcome that a RecordingHost collected. The
 * constructor prepares the reports the failure tables can give for this setup; Check then tests
 * what holds for any run and passes on to CheckSuccess or CheckFailure. These rebuild the expected
 * log with LogUntil and compare icons, status and boxes with it. Each check returns an empty
 * string when the rules hold, otherwise a description of the first one broken, and later tests
 * rely on the earlier ones having passed.
 */
#include "hostile/RunChecks.h"

#include "netlink/NetworkLink.h"
#include "seriallink/SerialLink.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quelvar::hostile {

namespace {

// Trace entries are told apart by these prefixes. The trailing space belongs to them, so that
// cutting the prefix off leaves the bare text.
constexpr std::string_view kStatus = "status ";
constexpr std::string_view kLog = "log ";
constexpr std::string_view kErrorBox = "message error ";
constexpr std::string_view kCaptionEnd = " | ";
constexpr const char* kFailsLine = "log Firmware loading fails";

// In the order a run takes them: LogUntil walks this list and stops at the failed step.
constexpr std::array kSteps = {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH};
// STEP_CHECK is left out because it works on the local file, so no reply can make it fail.
constexpr std::array kStepsAskingTheModule = {STEP_LINK, STEP_ERASE, STEP_SEND, STEP_FLASH};

bool IsMessage(const std::string& entry) {
    return entry.starts_with("message ");
}

std::size_t CountIf(const std::vector<std::string>& trace, auto predicate) {
    return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), predicate));
}

// The last entry that starts with `prefix`, without the prefix; empty when there is none.
std::string Last(const std::vector<std::string>& trace, std::string_view prefix) {
    // Searching from the back finds the final state of something that is set repeatedly, such as
    // an icon or the status line.
    const auto found = std::find_if(trace.rbegin(), trace.rend(), [&](const std::string& entry) {
        return entry.starts_with(prefix);
    });
    return found == trace.rend() ? std::string() : found->substr(prefix.size());
}

std::string IconEntry(UploadStep step, StepState state) {
    std::string entry = "icon ";
    entry += StepLabel(step);
    entry += ' ';
    entry += StepStateName(state);
    return entry;
}

// The order of box and log line counts as part of the report, so equal texts in the other order
// are still a mismatch.
bool SameReport(const StepFailure& a, const StepFailure& b) {
    return a.status == b.status && a.reasonLine == b.reasonLine && a.boxText == b.boxText &&
           a.caption == b.caption && a.boxFirst == b.boxFirst;
}

std::string Describe(const StepFailure& failure) {
    std::string text = "status \"" + failure.status;
    text += "\", reason \"";
    text += failure.reasonLine;
    text += "\", box \"";
    text += failure.caption;
    text += " | ";
    text += failure.boxText;
    text += failure.boxFirst ? "\" (box first)" : "\" (log first)";
    return text;
}

// The texts of the log's lines, in order.
std::vector<std::string> LogLines(const std::vector<std::string>& trace) {
    std::vector<std::string> lines;
    for (const std::string& entry : trace) {
        if (entry.starts_with(kLog))
            lines.push_back(entry.substr(kLog.size()));
    }
    return lines;
}

// These replies mean that no answer was obtained from the module; CheckFailure requires a cause
// with each of them and none with the others.
bool IsNoReply(ModuleReply reply) {
    return reply == REPLY_NONE || reply == REPLY_SOCKET_ERROR || reply == REPLY_PORT_ERROR;
}

} // namespace

// Collects the table's report for every reply code and asking step, without consulting
// ReplyPossible, so the list may hold reports that cannot occur on this link. With 4 records, each
// reply gives six entries: one each for link, erase and flash, and three for sending.
ReportRules::ReportRules(Link link, const RunSetup& setup) : m_link(link), m_setup(setup) {
    for (int code = REPLY_NONE; code <= REPLY_PORT_ERROR; ++code) {
        const auto reply = static_cast<ModuleReply>(code);
        for (const UploadStep step : kStepsAskingTheModule) {
            if (step != STEP_SEND) {
                m_reports.push_back({step, TableReport(step, reply, 0)});
                continue;
            }
            // Record 0 is the header, which goes out with the erase step, so sending starts at 1.
            for (std::size_t number = 1; number < setup.records.GetSize(); ++number)
                m_reports.push_back({step, TableReport(step, reply, number)});
        }
    }
}

// The record number matters to the sending step only; the other steps pass 0. A number past the
// end gives an empty record text instead of an access out of range. The header is fetched whatever
// the step, so the setup must hold at least one record.
StepFailure ReportRules::TableReport(UploadStep step, ModuleReply reply,
                                     std::size_t recordNumber) const {
    const std::string_view header = m_setup.records[0];
    const std::string_view record =
        recordNumber < m_setup.records.GetSize() ? m_setup.records[recordNumber] : "";
    const int port = m_setup.comPortIndex;
    if (m_link == Link::Udp) {
        switch (step) {
        case STEP_LINK:
            return LinkTestFailure(reply, m_setup.address);
        case STEP_ERASE:
            return NetworkEraseFailure(reply, header);
        case STEP_SEND:
            return NetworkSendingFailure(reply, recordNumber, record);
        default:
            return NetworkFlashingFailure(reply);
        }
    }
    switch (step) {
    case STEP_LINK:
        return BootloaderHookFailure(reply, port);
    case STEP_ERASE:
        return SerialEraseFailure(reply, header, port);
    case STEP_SEND:
        return SerialSendingFailure(reply, recordNumber, record, port);
    default:
        return SerialFlashingFailure(reply, port);
    }
}

// The local check waits for nobody and therefore has a time-out of 0.
unsigned ReportRules::StepTimeoutMs(UploadStep step) const {
    const NetworkSettings& network = m_setup.network;
    const SerialSettings& serial = m_setup.serial;
    const bool udp = m_link == Link::Udp;
    switch (step) {
    case STEP_LINK:
        return udp ? network.linkTestTimeoutMs : serial.hookTimeoutMs;
    case STEP_ERASE:
        return udp ? network.eraseTimeoutMs : serial.eraseTimeoutMs;
    case STEP_SEND:
        return udp ? network.recordTimeoutMs : serial.recordTimeoutMs;
    case STEP_FLASH:
        return udp ? network.flashTimeoutMs : serial.flashTimeoutMs;
    case STEP_CHECK:
        break;
    }
    return 0;
}

// ACK is no failure, and a code outside the enumeration's range is refused before the link is
// considered. UDP has no port error and serial no socket error; on the serial line the hook step
// can fail only by silence or a port error, since it accepts no NAK as its reply.
bool ReportRules::ReplyPossible(UploadStep step, ModuleReply reply) const {
    if (reply == REPLY_ACK || reply < REPLY_NONE || reply > REPLY_PORT_ERROR)
        return false;
    if (m_link == Link::Udp)
        return reply != REPLY_PORT_ERROR;
    if (step == STEP_LINK)
        return reply == REPLY_NONE || reply == REPLY_PORT_ERROR;
    return reply != REPLY_SOCKET_ERROR;
}

// An empty `failed` equals no step, so every line is listed, as a success needs. With STEP_ERASE
// the result is three lines: the start, the link's OK and the local check's OK.
std::vector<std::string> ReportRules::LogUntil(std::optional<UploadStep> failed) const {
    std::vector<std::string> lines = {"Start loading firmware"};
    for (const UploadStep step : kSteps) {
        if (step == failed)
            break;
        switch (step) {
        case STEP_LINK:
            lines.emplace_back(m_link == Link::Udp ? "Link test -> OK" : "Bootloader hook -> OK");
            break;
        case STEP_CHECK:
            lines.emplace_back("Local firmware check -> OK");
            break;
        case STEP_ERASE:
            lines.emplace_back("Erase -> OK");
            break;
        case STEP_SEND:
            lines.emplace_back("Firmware sending -> OK");
            break;
        case STEP_FLASH:
            lines.emplace_back("Firmware flashing -> OK");
            break;
        }
    }
    return lines;
}

std::string ReportRules::Check(const test::RecordingHost& host) const {
    const std::vector<std::string>& trace = host.Trace();
    if (trace.empty() || trace.front() != "lock" || trace.back() != "unlock")
        return "the window is not locked first and unlocked last";
    // The first and last entries are already known to be the pair, so a count of 2 rules out any
    // other lock or unlock between them.
    if (CountIf(trace, [](const std::string& e) { return e == "lock" || e == "unlock"; }) != 2)
        return "the window is locked or unlocked more than once";
    if (CountIf(trace, IsMessage) != 1)
        return "not exactly one message box";
    if (host.Outcomes().size() != 1)
        return "the outcome is told " + std::to_string(host.Outcomes().size()) + " times";
    // Exactly one outcome exists from here on, which is what lets CheckSuccess and CheckFailure
    // take the front without asking.
    const UploadOutcome& outcome = host.Outcomes().front();
    if (outcome.link != (m_link == Link::Udp ? UploadLink::Network : UploadLink::Serial))
        return "the outcome names the other link";
    return outcome.succeeded ? CheckSuccess(host) : CheckFailure(host);
}

std::string ReportRules::CheckSuccess(const test::RecordingHost& host) const {
    const std::vector<std::string>& trace = host.Trace();
    if (Last(trace, "message ") != "information Success | Firmware loading succeed")
        return "a success told without the success box";
    // The whole log is compared, so a missing, extra or reordered line fails as much as a wrong
    // one.
    std::vector<std::string> log = LogUntil(std::nullopt);
    log.emplace_back("Firmware loading succeed");
    if (LogLines(trace) != log)
        return "a success without the log of a run that went through every step";
    // One position after each record, and one when the sending ends.
    if (CountIf(trace, [](const std::string& e) { return e.starts_with("pos "); }) !=
        m_setup.records.GetSize())
        return "a success without every record acknowledged";
    if (Last(trace, kStatus) != "Firmware loaded...")
        return "a success without \"Firmware loaded...\" on the status line";
    // Only the last state of each icon counts; the states it went through before are not judged
    // here.
    for (const UploadStep step : kSteps) {
        const std::string icon = "icon " + std::string(StepLabel(step)) + " ";
        if (Last(trace, icon) != StepStateName(STEP_DONE))
            return "a success with the icon " + std::string(StepLabel(step)) + " not done";
    }
    if (host.Outcomes().front().failedStep)
        return "a success whose outcome names a failed step";
    return {};
}

std::string ReportRules::CheckFailure(const test::RecordingHost& host) const {
    const std::vector<std::string>& trace = host.Trace();
    const UploadOutcome& outcome = host.Outcomes().front();
    // Both optionals are dereferenced below, so this test has to come first.
    if (!outcome.failedStep || !outcome.reply)
        return "a failure whose outcome names no step or no reply";
    const UploadStep step = *outcome.failedStep;
    const ModuleReply reply = *outcome.reply;
    // A run is expected to start from valid records, so a failure at the local check is itself a
    // broken rule.
    if (std::find(kStepsAskingTheModule.begin(), kStepsAskingTheModule.end(), step) ==
        kStepsAskingTheModule.end())
        return "a valid file fails its local check";
    if (!ReplyPossible(step, reply))
        return "step " + std::string(StepLabel(step)) + " failed with the reply " +
               std::to_string(static_cast<int>(reply)) + ", which its link cannot give there";
    // Works both ways: a missing answer without a cause is wrong, and so is a cause beside an
    // answer that did arrive.
    if (IsNoReply(reply) != (outcome.cause.kind != CauseKind::None))
        return "the reply " + std::string(ReplyName(reply)) + " comes with the cause \"" +
               CauseKindName(outcome.cause.kind) + "\"";
    if (outcome.timeoutMs != StepTimeoutMs(step))
        return "the outcome gives the time-out " + std::to_string(outcome.timeoutMs) +
               " ms, not that of its step";

    // The failure's report closes the trace: icon, status, reason line, then the box and
    // "Firmware loading fails" in the row's order, then the unlock.
    const std::string failedIcon = IconEntry(step, STEP_FAILED);
    if (CountIf(trace,
                [](const std::string& e) {
                    return e.starts_with("icon ") && e.ends_with(" failed");
                }) != 1 ||
        std::find(trace.begin(), trace.end(), failedIcon) == trace.end())
        return "not exactly one failed icon, that of the outcome's step";
    // The search cannot miss, as the test above has returned when the entry is absent. All
    // positions below are counted from this index.
    const auto icon =
        static_cast<std::size_t>(std::find(trace.begin(), trace.end(), failedIcon) - trace.begin());
    if (trace.size() != icon + 6 || !trace[icon + 1].starts_with(kStatus) ||
        !trace[icon + 2].starts_with(kLog) || trace[icon + 5] != "unlock")
        return "the failure is not reported as icon, status, reason, box, unlock";
    // Either order is accepted at this point; the table comparison below decides whether it was
    // the right one.
    const bool boxFirst = IsMessage(trace[icon + 3]);
    const std::string& box = boxFirst ? trace[icon + 3] : trace[icon + 4];
    if ((boxFirst ? trace[icon + 4] : trace[icon + 3]) != kFailsLine || !box.starts_with(kErrorBox))
        return "the failure is not followed by \"Firmware loading fails\" and an error box";
    // The sending step is exempt from this rule. Testing for 0 keeps icon - 1 from wrapping
    // around.
    if (step != STEP_SEND && (icon == 0 || trace[icon - 1] != "busy stop"))
        return "the busy bar is not stopped before the failure is reported";

    const std::string_view boxText = std::string_view(box).substr(kErrorBox.size());
    // The first separator ends the caption, so a further " | " stays part of the box text.
    const std::size_t captionEnd = boxText.find(kCaptionEnd);
    if (captionEnd == std::string_view::npos)
        return "a message box without a caption";
    std::vector<std::string> log = LogUntil(step);
    // The reason line is taken from the trace itself, so this comparison checks only its place;
    // its wording is checked against the tables below.
    log.push_back(trace[icon + 2].substr(kLog.size()));
    log.emplace_back("Firmware loading fails");
    if (LogLines(trace) != log)
        return "the log before the failure is not that of the steps before it";

    // Puts the trace's texts back into the form the tables use, so that both can be compared field
    // by field.
    StepFailure shown;
    shown.status = trace[icon + 1].substr(kStatus.size());
    shown.reasonLine = trace[icon + 2].substr(kLog.size());
    shown.caption = boxText.substr(0, captionEnd);
    shown.boxText = boxText.substr(captionEnd + kCaptionEnd.size());
    shown.boxFirst = boxFirst;
    // Asks first whether any reply could have given this report at this step. That separates a
    // text foreign to the tables from a genuine row shown for the wrong reply or record, which the
    // last comparison catches.
    if (std::none_of(m_reports.begin(), m_reports.end(), [&](const Report& report) {
            return report.step == step && SameReport(report.failure, shown);
        }))
        return "a report that no table gives: " + Describe(shown);

    // The record that failed the sending: one position is set after each acknowledged
    // record, and one more when the sending ends.
    std::size_t recordNumber = 0;
    if (step == STEP_SEND) {
        const std::size_t positions =
            CountIf(trace, [](const std::string& e) { return e.starts_with("pos "); });
        // The closing position makes the count equal the number of the failed record. With 4
        // records, 1 to 3 are sent: a failure at record 1 leaves 1 position, at record 3 it leaves
        // 3. A count of 4 would mean that all were acknowledged, and 0 that the closing position
        // is missing.
        recordNumber = positions;
        if (positions == 0 || positions >= m_setup.records.GetSize())
            return "the sending failed after " + std::to_string(positions) + " positions";
    }
    // The strictest test: the report must be the very row that belongs to the outcome's reply and,
    // for sending, to the record worked out above.
    const StepFailure expected = TableReport(step, reply, recordNumber);
    if (!SameReport(expected, shown))
        return "the report is not the one the outcome's reply " + std::string(ReplyName(reply)) +
               " gives: shown " + Describe(shown) + "; the table's " + Describe(expected);
    return {};
}

} // namespace quelvar::hostile

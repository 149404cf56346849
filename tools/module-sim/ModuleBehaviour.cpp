/*
 * Turns one request text into a decision in two layers: the module's own verdict first, then the
 * configured faults laid over the reply. Handle picks the step and record number, lets Evaluate
 * judge the request against the current state, and lets ApplyFaults alter the answer. CarryOut
 * changes the image, the buffer flag and the counts only once both layers have let the request
 * through, so a refused request leaves these as they were. Nothing here waits or locks: delays are
 * only written into the reply for the caller to honour.
 */
#include "module-sim/ModuleBehaviour.h"

#include "module-sim/ModuleRecord.h"

#include <string>

namespace quelvar::modulesim {

namespace {

constexpr std::string_view kTestRequest = "TEST";

// A record fault with a number is also tried at the erase step, because the header is request 0 of
// its transfer: number 0 hits the S0, number 3 the third request after it. Without a number the
// same fault hits the record step alone.
bool Matches(const Fault& fault, ModuleStep step, std::size_t recordNumber) {
    if (fault.at == FaultAt::Record && fault.recordNumber)
        return (step == ModuleStep::Erase || step == ModuleStep::Record) &&
               recordNumber == *fault.recordNumber;
    switch (fault.at) {
    case FaultAt::Test:
        return step == ModuleStep::Test;
    case FaultAt::Erase:
        return step == ModuleStep::Erase;
    case FaultAt::Record:
        return step == ModuleStep::Record;
    case FaultAt::Flash:
        return step == ModuleStep::Flash;
    }
    return false;
}

} // namespace

Answer OwnAnswer(ModuleReply verdict) {
    if (verdict == REPLY_ACK)
        return Answer{};
    return Answer{kReplyNak, static_cast<std::uint8_t>(ReasonLetter(verdict)), 0, {}};
}

struct ModuleBehaviour::Evaluation {
    ModuleReply verdict = REPLY_ACK;
    char type = 0;       // the record type, or 0 for "TEST"
    ModuleRecord record; // the record read from the request
};

ModuleBehaviour::ModuleBehaviour(ModuleConfig config) : m_config(std::move(config)) {}

// Judges the request without changing state, so that a fault can still refuse it before CarryOut.
// The order of the checks decides the verdict: format comes before the open buffer, so a malformed
// S3 is a bad format even while the buffer is closed.
ModuleBehaviour::Evaluation ModuleBehaviour::Evaluate(std::string_view request) const {
    Evaluation result;
    if (IsLinkTest(request))
        return result;

    // The request must be one record and nothing more: a line end or a stray byte in it
    // is a bad format.
    const std::optional<ModuleRecord> record = ReadModuleRecord(request);
    if (!record) {
        result.verdict = REPLY_BAD_FORMAT;
        return result;
    }
    result.record = *record;
    result.type = record->type;
    const std::span<const std::uint8_t> bytes = result.record.Bytes();

    // Returning here keeps the header clear of the buffer check below, which would otherwise
    // refuse the very record that opens the buffer.
    if (result.type == '0')
        return result;
    // The address (S3, S7) or the count (S5, up to 4 bytes) must be there. A count record
    // of one count byte was refused above: it is shorter than kShortestModuleRecord.
    const bool wellFormed = result.type == '3'   ? bytes.size() >= kAddressBytes
                            : result.type == '7' ? bytes.size() == kAddressBytes
                                                 : bytes.size() >= 1 && bytes.size() <= 4;
    if (!wellFormed) {
        result.verdict = REPLY_BAD_FORMAT;
        return result;
    }
    if (!m_bufferOpen) {
        result.verdict = REPLY_WRITE_FAILED;
        return result;
    }

    switch (result.type) {
    case '3': {
        const std::uint64_t address = BigEndianNumber(bytes.first(kAddressBytes));
        const std::uint64_t dataBytes = bytes.size() - kAddressBytes;
        // The sums are 64 bits wide because the default window ends at 0x100000000, which 32 bits
        // cannot hold. Four data bytes at 0xFFFFFFFE end at 0x100000002 and are refused instead of
        // wrapping to 2.
        const std::uint64_t windowEnd = m_config.flashBase + m_config.flashSize;
        if (address < m_config.flashBase || address + dataBytes > windowEnd)
            result.verdict = REPLY_BAD_ADDRESS;
        break;
    }
    case '5':
        if (BigEndianNumber(bytes) != m_dataSinceCount)
            result.verdict = REPLY_BAD_COUNT;
        break;
    case '7':
        // The count is 0 right after the header too, so m_countSeen is what refuses an S7 sent
        // straight after it.
        if (!m_countSeen || m_dataSinceCount != 0)
            result.verdict = REPLY_BAD_COUNT;
        break;
    default:
        break;
    }
    return result;
}

void ModuleBehaviour::CarryOut(const Evaluation& evaluation) {
    switch (evaluation.type) {
    case '0':
        m_image.Clear();
        m_bufferOpen = true;
        m_countSeen = false;
        m_dataSinceCount = 0;
        break;
    case '3':
        m_image.WriteDataRecord(evaluation.record);
        ++m_dataSinceCount;
        break;
    case '5':
        m_dataSinceCount = 0;
        m_countSeen = true;
        break;
    case '7':
        // The image stays, since it is copied for flashing after this request; the next accepted
        // header clears it.
        m_bufferOpen = false;
        break;
    default:
        break;
    }
}

void ModuleBehaviour::ApplyFaults(ModuleStep step, std::size_t recordNumber, Reply& reply,
                                  bool& refused) const {
    // Late faults add to the delay as it stood on entry, not to each other: with 1000 ms, faults
    // of 200 and then 300 give 1300.
    const unsigned usualDelay = reply.delayMs;
    for (const Fault& fault : m_config.faults) {
        if (!Matches(fault, step, recordNumber))
            continue;
        switch (fault.kind) {
        case FaultKind::Nak:
            reply.answer = Answer{kReplyNak, fault.letter, 0, {}};
            refused = true;
            break;
        case FaultKind::UnknownLetter:
            reply.answer = Answer{kReplyNak, kUnknownReasonLetter, 0, {}};
            refused = true;
            break;
        case FaultKind::BadStatus:
            reply.answer = Answer{fault.status, 0, 0, {}};
            refused = true;
            break;
        case FaultKind::Silence:
            // The refused flag is left alone, so the request still takes effect and the sender
            // merely hears nothing.
            reply.answer.reset();
            break;
        case FaultKind::Late:
            reply.delayMs = usualDelay + fault.delayMs;
            break;
        case FaultKind::OtherPort:
            reply.source = ReplySource::OtherPort;
            break;
        case FaultKind::OtherAddress:
            reply.source = ReplySource::OtherAddress;
            break;
        case FaultKind::Oversized:
            reply.answer = Answer{kReplyAck, 0, fault.length, {}};
            break;
        case FaultKind::Empty:
            reply.answer = Answer{kReplyAck, 0, 0, {}, true};
            break;
        case FaultKind::Noise:
            reply.answer =
                Answer{kReplyAck, 0, 0,
                       fault.noise.empty() ? std::vector(kDefaultNoise.begin(), kDefaultNoise.end())
                                           : fault.noise};
            break;
        case FaultKind::HookFirst:
            reply.hooksFirst = fault.hooks;
            break;
        case FaultKind::Vanish:
            reply.vanish = true;
            refused = true;
            break;
        }
    }
}

Decision ModuleBehaviour::Handle(std::string_view request) {
    Decision decision;
    if (IsLinkTest(request)) {
        decision.step = ModuleStep::Test;
    } else if (request.starts_with("S0")) {
        decision.step = ModuleStep::Erase;
        // Reset before the header is judged, so even a refused S0 restarts the numbering.
        m_requestsSinceHeader = 0;
    } else {
        decision.step = ModuleStep::Record;
        decision.recordNumber = ++m_requestsSinceHeader;
    }

    const Evaluation evaluation = Evaluate(request);
    decision.verdict = evaluation.verdict;
    decision.reply.answer = OwnAnswer(evaluation.verdict);
    const Reply usual = decision.reply;
    bool refused = false;
    ApplyFaults(decision.step, decision.recordNumber, decision.reply, refused);
    // Compared by value: a NAK fault with the letter the module would have sent anyway does not
    // count as a change.
    decision.faulted = decision.reply != usual;

    if (evaluation.verdict != REPLY_ACK || refused)
        return decision;
    CarryOut(evaluation);
    decision.carriedOut = evaluation.type != 0;

    if (evaluation.type == '7') {
        Reply report;
        report.answer = Answer{};
        report.delayMs = m_config.flashDelayMs;
        bool ignored = false;
        // The S7 has already been carried out, so a refusal here alters only the report and does
        // not reopen the buffer.
        ApplyFaults(ModuleStep::Flash, 0, report, ignored);
        decision.flashReport = report;
    }
    return decision;
}

Reply ModuleBehaviour::LinkReply(const Answer& own) const {
    Reply reply;
    reply.answer = own;
    bool ignored = false;
    ApplyFaults(ModuleStep::Test, 0, reply, ignored);
    return reply;
}

bool ModuleBehaviour::IsLinkTest(std::string_view request) const {
    return m_config.linkTestRequest && request == kTestRequest;
}

} // namespace quelvar::modulesim

#pragma once

#include "link/ModuleReply.h"
#include "module-sim/Fault.h"
#include "module-sim/ModuleImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::modulesim {

// The module's protocol, apart from any transport: one request text in, the decision on
// the reply out. A transport (UDP datagrams, or the frames of a serial line) carries
// requests in and carries out the decisions: it sends the answer, waits, stays silent, and
// sends the flash report when it is due.
//
// What the module does, request by request:
//   "TEST"            ACK (only where it is the link test: see ModuleConfig).
//   S0 (the header)   erases the buffer (the image), resets the record numbers and the
//                     count, opens the buffer for writing: ACK.
//   S3                stored: ACK. 'A' when its bytes do not all lie inside the flash
//                     window; 'F' when it is shorter than a 4-byte address.
//   S5                ACK when its count equals the number of S3 records taken since the
//                     header or the last accepted S5, which then starts again from 0;
//                     'C' otherwise.
//   S7                'C' before any accepted S5, and also while S3 records taken since
//                     the last S5 are still uncounted; otherwise ACK, the buffer is closed
//                     and the flash report is due after the flash delay: ACK (flashed).
//                     Its start address is not judged.
//   anything else     'F'.
// Every request must be exactly one record: a bad checksum, bad digits, a wrong length, a
// line end or any other extra character gives 'F' before anything else is looked at.
// Out of order: S3, S5 and S7 while the buffer is not open (no header since the start, or
// an S7 has closed the buffer) give 'W': the buffer cannot be written. A header is always
// taken, also during a transfer or while a flash report is pending (that report still
// goes out).
struct ModuleConfig {
    // The flash window: every byte of an S3 record must lie in [flashBase,
    // flashBase + flashSize). The default is the whole 32-bit address space.
    std::uint64_t flashBase = 0;
    std::uint64_t flashSize = 0x100000000;
    unsigned flashDelayMs = 1000; // from the ACK of the S7 to the flash report
    // "TEST" is the link test on the network. A serial line links through the bootloader's
    // hook instead, and there "TEST" is only a request that is not a record ('F').
    bool linkTestRequest = true;
    // Every fault whose place matches applies; of two that change the same thing (the
    // answer, its delay, or where it comes from), the later in the list wins.
    std::vector<Fault> faults;
};

enum class ModuleStep { Test, Erase, Record, Flash };

// The bytes of one answer; a transport adds its framing (a datagram pads it with zeros, a
// serial line sends the status and, when there is one, the reason letter).
struct Answer {
    std::uint8_t status = kReplyAck;
    std::uint8_t reason = 0; // a NAK's reason letter; 0: none
    std::size_t length = 0;  // 0: the transport's usual length; else exactly this many bytes
    std::vector<std::uint8_t> noise; // when not empty: exactly these bytes instead of the above
    bool empty = false;              // no bytes at all instead of the above: a datagram of length 0

    bool operator==(const Answer&) const = default;
};

// The module's own answer: ACK, or NAK with the verdict's reason letter.
Answer OwnAnswer(ModuleReply verdict);

enum class ReplySource { ModulePort, OtherPort, OtherAddress };

struct Reply {
    std::optional<Answer> answer; // nothing: the module stays silent
    unsigned delayMs = 0;         // from the request (the flash report: from the S7)
    ReplySource source = ReplySource::ModulePort;
    bool vanish = false; // the module goes away when the reply is due, sending nothing
    // Serial line: hook bytes sent before the answer (or before the vanish or the silence),
    // one hook interval apart, the answer right after the last.
    std::size_t hooksFirst = 0;

    bool operator==(const Reply&) const = default;
};

struct Decision {
    ModuleStep step = ModuleStep::Record;
    std::size_t recordNumber = 0;    // the header #0, the requests after it 1, 2, ...; TEST 0
    ModuleReply verdict = REPLY_ACK; // the module's own answer: REPLY_ACK or a reason code
    bool carriedOut = false;         // the request changed the module's state
    bool faulted = false;            // a fault changed the reply
    Reply reply;
    std::optional<Reply> flashReport; // set when an S7 was taken
};

// One request as a transport logs it.
struct LoggedRequest {
    std::string from; // the sender: "address:port" on UDP; empty on a serial line
    std::string text; // the request's bytes (a datagram, or a frame without STX and ETX)
    Decision decision;
};

class ModuleBehaviour {
public:
    explicit ModuleBehaviour(ModuleConfig config = {});

    Decision Handle(std::string_view request);

    // Where the module announces itself instead of answering a link test (the serial
    // bootloader's hook), the announcement stands for the link step: `own` is what the
    // module sends of itself, changed by the faults at the link step as they would change
    // the answer to "TEST". Changes no state.
    Reply LinkReply(const Answer& own) const;

    void SetFaults(std::vector<Fault> faults) { m_config.faults = std::move(faults); }
    const ModuleConfig& GetConfig() const { return m_config; }

    // The bytes of the S3 records taken since the last header.
    const ModuleImage& GetImage() const { return m_image; }
    bool IsBufferOpen() const { return m_bufferOpen; }

private:
    struct Evaluation;

    bool IsLinkTest(std::string_view request) const;
    Evaluation Evaluate(std::string_view request) const;
    void CarryOut(const Evaluation& evaluation);
    void ApplyFaults(ModuleStep step, std::size_t recordNumber, Reply& reply, bool& refused) const;

    ModuleConfig m_config;
    ModuleImage m_image;
    bool m_bufferOpen = false;
    bool m_countSeen = false;              // an S5 accepted since the header
    std::size_t m_dataSinceCount = 0;      // S3 records taken since the header or last S5
    std::size_t m_requestsSinceHeader = 0; // numbers the requests after the header
};

} // namespace quelvar::modulesim

#include "seriallink/SerialBootloader.h"

#include "link/RecordSending.h"

#include <string>

namespace quelvar {

ModuleReply SerialReadReply(CPortCom& port) {
    std::uint8_t status = 0;
    if (!port.ReadByte(status))
        return REPLY_NONE;
    if (status == kReplyAck)
        return REPLY_ACK;
    if (status != kReplyNak)
        return REPLY_NAK;
    std::uint8_t letter = 0;
    if (!port.ReadByte(letter))
        return REPLY_NAK;
    return ReplyForReasonLetter(letter);
}

ModuleReply WaitBootloaderHook(int portIndex, const SerialSettings& settings, LinkCause* cause) {
    CPortCom port;
    if (!port.Open(portIndex, settings.hookTimeoutMs)) {
        SetCause(cause, port.Failure());
        return REPLY_PORT_ERROR;
    }
    std::uint8_t first = 0;
    const bool received = port.ReadByte(first);
    const bool hooked = received && first == kBootloaderHook;
    if (hooked)
        port.WriteByte(kReplyAck);
    port.Close();
    if (hooked)
        SetCause(cause, {});
    else if (received)
        SetCause(cause,
                 {CauseKind::Unexpected, 0, "read", port.OpenFailure().device, {}, {}, first});
    else
        SetCause(cause, port.Failure());
    return hooked ? REPLY_ACK : REPLY_NONE;
}

ModuleReply SerialSendRecord(int portIndex, std::string_view record, unsigned timeoutMs,
                             LinkCause* cause) {
    CPortCom port;
    if (!port.Open(portIndex, timeoutMs)) {
        SetCause(cause, port.Failure());
        return REPLY_PORT_ERROR;
    }
    // The whole frame in one write: the same bytes on the line as byte by byte, at a
    // fraction of the cost.
    std::string frame;
    frame.reserve(record.size() + 2);
    frame.push_back(static_cast<char>(kFrameStart));
    frame.append(record);
    frame.push_back(static_cast<char>(kFrameEnd));
    port.WriteString(frame);
    const ModuleReply reply = SerialReadReply(port);
    port.Close();
    SetCause(cause, reply == REPLY_NONE ? port.Failure() : LinkCause{});
    return reply;
}

ModuleReply SerialSendFirmware(const UploadRecords& records, int portIndex,
                               const SerialSettings& settings, IUploadProgress& progress,
                               std::size_t& failedIndex, LinkCause* cause) {
    return SendEveryRecord(records, progress, PositionAfterAck::RecordsAcknowledged, failedIndex,
                           [&](std::string_view record) {
                               return SerialSendRecord(portIndex, record, settings.recordTimeoutMs,
                                                       cause);
                           });
}

ModuleReply SerialWaitFlashResult(int portIndex, const SerialSettings& settings, LinkCause* cause) {
    CPortCom port;
    if (!port.Open(portIndex, settings.flashTimeoutMs)) {
        SetCause(cause, port.Failure());
        return REPLY_PORT_ERROR;
    }
    const ModuleReply reply = SerialReadReply(port);
    port.Close();
    SetCause(cause, reply == REPLY_NONE ? port.Failure() : LinkCause{});
    return reply;
}

} // namespace quelvar

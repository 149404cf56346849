#include "seriallink/SerialBootloader.h"

#include <string>

namespace quelvar {

ModuleReply SerialReadReply(CPortCom& port, HookBytes hooks) {
    std::uint8_t status = 0;
    const Deadline deadline = port.ReadDeadline();
    do {
        if (!port.ReadByteBefore(deadline, status))
            return REPLY_NONE;
    } while (hooks == HookBytes::AreSkipped && status == kBootloaderHook);
    if (status == kReplyAck)
        return REPLY_ACK;
    if (status != kReplyNak)
        return REPLY_NAK;
    std::uint8_t letter = 0;
    if (!port.ReadByte(letter))
        return REPLY_NAK;
    return ReplyForReasonLetter(letter);
}

ModuleReply WaitBootloaderHook(ComPortRun& ports, int portIndex, const SerialSettings& settings,
                               LinkCause* cause, const CancelRequest* cancel) {
    CPortCom port(ports, cancel);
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
        SetCause(cause, {.kind = CauseKind::Unexpected,
                         .call = "read",
                         .device = port.OpenFailure().device,
                         .byte = first});
    else
        SetCause(cause, port.Failure());
    return hooked ? REPLY_ACK : REPLY_NONE;
}

namespace {

ModuleReply SendFrame(ComPortRun& ports, int portIndex, std::string_view record, unsigned timeoutMs,
                      HookBytes hooks, LinkCause* cause, const CancelRequest* cancel) {
    CPortCom port(ports, cancel);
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
    const ModuleReply reply = SerialReadReply(port, hooks);
    port.Close();
    SetCause(cause, reply == REPLY_NONE ? port.Failure() : LinkCause{});
    return reply;
}

} // namespace

ModuleReply SerialSendRecord(ComPortRun& ports, int portIndex, std::string_view record,
                             unsigned timeoutMs, LinkCause* cause, const CancelRequest* cancel) {
    return SendFrame(ports, portIndex, record, timeoutMs, HookBytes::AreReplies, cause, cancel);
}

ModuleReply SerialSendHeader(ComPortRun& ports, int portIndex, std::string_view header,
                             unsigned timeoutMs, LinkCause* cause, const CancelRequest* cancel) {
    return SendFrame(ports, portIndex, header, timeoutMs, HookBytes::AreSkipped, cause, cancel);
}

ModuleReply SerialWaitFlashResult(ComPortRun& ports, int portIndex, const SerialSettings& settings,
                                  LinkCause* cause, const CancelRequest* cancel) {
    CPortCom port(ports, cancel);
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

#include "seriallink/SerialBootloader.h"

#include <optional>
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

namespace {

// One exchange with the bootloader: opens the port with the step's read time-out, lets
// `talk` write and read, and closes the port on every path. Without a reply the cause is
// the port's, unless `talk` gave its own.
template <typename Talk>
ModuleReply Exchange(ComPortRun& ports, int portIndex, unsigned timeoutMs, LinkCause* cause,
                     const CancelRequest* cancel, Talk talk) {
    CPortCom port(ports, cancel);
    if (!port.Open(portIndex, timeoutMs)) {
        SetCause(cause, port.Failure());
        return REPLY_PORT_ERROR;
    }
    std::optional<LinkCause> own;
    const ModuleReply reply = talk(port, own);
    port.Close();
    if (own)
        SetCause(cause, *own);
    else
        SetCause(cause, reply == REPLY_NONE ? port.Failure() : LinkCause{});
    return reply;
}

ModuleReply SendFrame(ComPortRun& ports, int portIndex, std::string_view record, unsigned timeoutMs,
                      HookBytes hooks, LinkCause* cause, const CancelRequest* cancel) {
    return Exchange(ports, portIndex, timeoutMs, cause, cancel,
                    [record, hooks](CPortCom& port, std::optional<LinkCause>&) {
                        // The whole frame in one write: the same bytes on the line as byte by
                        // byte, at a fraction of the cost.
                        std::string frame;
                        frame.reserve(record.size() + 2);
                        frame.push_back(static_cast<char>(kFrameStart));
                        frame.append(record);
                        frame.push_back(static_cast<char>(kFrameEnd));
                        port.WriteString(frame);
                        return SerialReadReply(port, hooks);
                    });
}

} // namespace

ModuleReply WaitBootloaderHook(ComPortRun& ports, int portIndex, const SerialSettings& settings,
                               LinkCause* cause, const CancelRequest* cancel) {
    return Exchange(ports, portIndex, settings.hookTimeoutMs, cause, cancel,
                    [](CPortCom& port, std::optional<LinkCause>& own) {
                        std::uint8_t first = 0;
                        if (!port.ReadByte(first))
                            return REPLY_NONE;
                        if (first == kBootloaderHook) {
                            port.WriteByte(kReplyAck);
                            return REPLY_ACK;
                        }
                        // Only the first byte is looked at: anything else ends the wait.
                        own = LinkCause{.kind = CauseKind::Unexpected,
                                        .call = "read",
                                        .device = port.OpenFailure().device,
                                        .byte = first};
                        return REPLY_NONE;
                    });
}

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
    // Nothing is sent: the module reports on its own once it has flashed.
    return Exchange(
        ports, portIndex, settings.flashTimeoutMs, cause, cancel,
        [](CPortCom& port, std::optional<LinkCause>&) { return SerialReadReply(port); });
}

} // namespace quelvar

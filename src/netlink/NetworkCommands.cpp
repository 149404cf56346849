/*
 * Runs each network command as one self-contained exchange: open a socket, send the request if
 * there is one, wait for one reply and decode it. The three commands differ just in request and
 * time-out, and no socket is kept between them.
 */
#include "netlink/NetworkCommands.h"

#include "netlink/UdpSocket.h"

#include <optional>

namespace quelvar {

namespace {

// One turn with the module: fresh socket, the request if there is one, one reply. The
// socket is closed on every path when it goes out of scope.
ModuleReply Exchange(const NetworkSettings& settings, const std::string& address,
                     unsigned timeoutMs, std::optional<std::string_view> request, LinkCause* cause,
                     const CancelRequest* cancel) {
    CUdpSocket socket;
    // The time-out is handed over once, here. A failed Open skips the send, and having no request
    // counts as sent.
    const bool sent = socket.Open(settings.localPort, address, settings.remotePort, timeoutMs) &&
                      (!request || socket.SendText(*request));
    // Written on success as well, so a cause left from an earlier exchange does not linger.
    SetCause(cause, socket.Failure());
    if (!sent)
        return REPLY_SOCKET_ERROR;
    ReplyBuffer reply;
    // Cancellation and time-out both leave this empty and so share REPLY_NONE.
    const bool received = socket.Receive(reply, cancel).has_value();
    SetCause(cause, socket.Failure());
    if (!received)
        return REPLY_NONE;
    return DecodeReply(reply);
}

} // namespace

ModuleReply TestLink(const NetworkSettings& settings, const std::string& address, LinkCause* cause,
                     const CancelRequest* cancel) {
    return Exchange(settings, address, settings.linkTestTimeoutMs, "TEST", cause, cancel);
}

ModuleReply SendRecord(std::string_view record, const std::string& address,
                       const NetworkSettings& settings, unsigned timeoutMs, LinkCause* cause,
                       const CancelRequest* cancel) {
    return Exchange(settings, address, timeoutMs, record, cause, cancel);
}

ModuleReply WaitFlashResult(const std::string& address, const NetworkSettings& settings,
                            unsigned timeoutMs, LinkCause* cause, const CancelRequest* cancel) {
    // An absent request skips SendText, whereas an empty text would still be passed to it.
    return Exchange(settings, address, timeoutMs, std::nullopt, cause, cancel);
}

} // namespace quelvar

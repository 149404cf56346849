#include "netlink/NetworkCommands.h"

#include "netlink/UdpSocket.h"

#include <optional>

namespace quelvar {

namespace {

// One turn with the module: fresh socket, the request if there is one, one reply. The
// socket is closed on every path when it goes out of scope.
ModuleReply Exchange(const NetworkSettings& settings, const std::string& address,
                     unsigned timeoutMs, std::optional<std::string_view> request) {
    CUdpSocket socket;
    if (!socket.Open(settings.localPort, address, settings.remotePort, timeoutMs))
        return REPLY_SOCKET_ERROR;
    if (request && !socket.SendText(*request))
        return REPLY_SOCKET_ERROR;
    ReplyBuffer reply;
    if (!socket.Receive(reply))
        return REPLY_NONE;
    return DecodeReply(reply);
}

} // namespace

ModuleReply TestLink(const NetworkSettings& settings, const std::string& address) {
    return Exchange(settings, address, settings.linkTestTimeoutMs, "TEST");
}

ModuleReply SendRecord(std::string_view record, const std::string& address,
                       const NetworkSettings& settings, unsigned timeoutMs) {
    return Exchange(settings, address, timeoutMs, record);
}

ModuleReply SendFirmware(const UploadRecords& records, const std::string& address,
                         const NetworkSettings& settings, IUploadProgress& progress,
                         std::size_t& failedIndex) {
    progress.SetProgressRange(records.GetSize());
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        const ModuleReply reply =
            SendRecord(records[i], address, settings, settings.recordTimeoutMs);
        if (reply != REPLY_ACK) {
            progress.SetProgressPos(0);
            failedIndex = i;
            return reply;
        }
        progress.SetProgressPos(i);
    }
    progress.SetProgressPos(0);
    return REPLY_ACK;
}

ModuleReply WaitFlashResult(const std::string& address, const NetworkSettings& settings,
                            unsigned timeoutMs) {
    return Exchange(settings, address, timeoutMs, std::nullopt);
}

} // namespace quelvar

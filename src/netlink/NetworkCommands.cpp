#include "netlink/NetworkCommands.h"

#include "link/RecordSending.h"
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
    return SendEveryRecord(records, progress, PositionAfterAck::RecordIndex, failedIndex,
                           [&](std::string_view record) {
                               return SendRecord(record, address, settings,
                                                 settings.recordTimeoutMs);
                           });
}

ModuleReply WaitFlashResult(const std::string& address, const NetworkSettings& settings,
                            unsigned timeoutMs) {
    return Exchange(settings, address, timeoutMs, std::nullopt);
}

} // namespace quelvar

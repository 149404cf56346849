/*
 * Builds the link a run will use: a SerialLink for UploadLink::Serial, a NetworkLink for any other
 * value. The caller owns it; the cancel pointer is passed on.
 */
#include "upload/LinkChoice.h"

#include "netlink/NetworkLink.h"
#include "seriallink/SerialLink.h"

namespace quelvar {

std::unique_ptr<ModuleLink> MakeModuleLink(UploadLink kind, const NetworkSettings& network,
                                           const SerialSettings& serial,
                                           const CancelRequest* cancel) {
    if (kind == UploadLink::Serial)
        return std::make_unique<SerialLink>(serial, cancel);
    return std::make_unique<NetworkLink>(network, cancel);
}

} // namespace quelvar

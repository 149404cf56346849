#include "upload/LinkChoice.h"

#include "netlink/NetworkLink.h"
#include "seriallink/SerialLink.h"

namespace quelvar {

std::unique_ptr<ModuleLink> MakeModuleLink(UploadLink kind, const NetworkSettings& network,
                                           const SerialSettings& serial) {
    if (kind == UploadLink::Serial)
        return std::make_unique<SerialLink>(serial);
    return std::make_unique<NetworkLink>(network);
}

} // namespace quelvar

#pragma once

#include "netlink/NetworkSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload over the network (NetworkLink), from the link test to the module's flashing
// report, on the calling thread.
void NetworkUploadProc(IUploadHost& host, CLogger& logger,
                       const NetworkSettings& settings = NetworkSettings());

} // namespace quelvar

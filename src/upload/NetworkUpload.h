#pragma once

#include "netlink/NetworkSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload over the network, from the link test to the module's flashing report, on
// the calling thread. Returns 0 after a successful run, 1 after a failed one.
int NetworkUploadProc(IUploadHost& host, CLogger& logger,
                      const NetworkSettings& settings = NetworkSettings());

} // namespace quelvar

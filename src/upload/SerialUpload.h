#pragma once

#include "seriallink/SerialSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload through the module's serial bootloader, from the hook to the module's
// flashing report, on the calling thread. Returns 0 after a successful run, 1 after a
// failed one.
int SerialUploadProc(IUploadHost& host, CLogger& logger,
                     const SerialSettings& settings = SerialSettings());

} // namespace quelvar

#pragma once

#include "seriallink/SerialSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload through the module's serial bootloader (SerialLink), from the hook to the
// module's flashing report, on the calling thread.
void SerialUploadProc(IUploadHost& host, CLogger& logger,
                      const SerialSettings& settings = SerialSettings());

} // namespace quelvar

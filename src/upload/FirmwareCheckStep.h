#pragma once

#include "firmware/UploadRecords.h"
#include "upload/UploadRun.h"

#include <string>

namespace quelvar {

// The local check step, the same on every link: reads the host's firmware path into
// `text` and builds `records` from it. False once the step's failure has been reported.
bool RunFirmwareCheckStep(UploadRun& run, std::string& text, UploadRecords& records);

} // namespace quelvar

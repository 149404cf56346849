#pragma once

#include "link/CancelRequest.h"
#include "link/ModuleLink.h"
#include "upload/FirmwareCheckStep.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload over `link`, from the link step to the module's flashing report, on the
// calling thread: reported to `host` and `logger` step by step, and ended by a success, by
// the first step that fails, or by a request on `cancel`, which the run looks at before
// each exchange with the module (the link, given the same request, also while it waits).
// The outcome goes to the host (ReportOutcome).
// Given `checked`, the run sends that list instead of reading the host's file: its local
// check step reports the file as checked.
void UploadProc(IUploadHost& host, CLogger& logger, ModuleLink& link,
                const CancelRequest* cancel = nullptr, const CheckedFirmware* checked = nullptr);

} // namespace quelvar

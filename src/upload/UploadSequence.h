#pragma once

#include "link/ModuleLink.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload over `link`, from the link step to the module's flashing report, on the
// calling thread: reported to `host` and `logger` step by step, and ended by a success or
// by the first step that fails. The outcome goes to the host (ReportOutcome).
void UploadProc(IUploadHost& host, CLogger& logger, ModuleLink& link);

} // namespace quelvar

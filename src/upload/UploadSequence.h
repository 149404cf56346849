#pragma once

#include "link/CancelRequest.h"
#include "link/ModuleLink.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

namespace quelvar {

// One upload over `link`, from the link step to the module's flashing report, on the
// calling thread: reported to `host` and `logger` step by step, and ended by a success, by
// the first step that fails, or by a request on `cancel`, which the run looks at before
// each exchange with the module (the link, given the same request, also while it waits).
// The outcome goes to the host (ReportOutcome).
void UploadProc(IUploadHost& host, CLogger& logger, ModuleLink& link,
                const CancelRequest* cancel = nullptr);

} // namespace quelvar

#pragma once

#include "upload/UploadOutcome.h"

#include <string>

namespace quelvar::cli {

// What a cancelled upload did to the module, as the JSON result gives it: "module not told
// to flash" when the end record was not sent (the module flashes its buffer only once it
// has that record), "module may still be flashing" when it was.
const char* CancelledModuleState(const UploadOutcome& outcome);

// One line for the user after a cancelled upload: the step it stopped at, and what that
// left the module doing. Empty for a run that was not cancelled.
std::string CancelNotice(const UploadOutcome& outcome);

} // namespace quelvar::cli

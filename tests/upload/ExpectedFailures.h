#pragma once

#include "UploadTraces.h"

#include <string>

namespace quelvar::test {

// The rows of the steps' failure tables, with the texts exactly as the user sees them. The
// texts that name the firmware path hold PATH in its place (see WithPath).

ExpectedFailure Sending(std::string reason, std::string box, bool boxFirst,
                        std::string caption = "Firmware sending error");
ExpectedFailure UnknownSending(bool boxFirst);
// "Flash buffer erase -> WHAT"; the box shows `box`, or WHAT when it is empty.
ExpectedFailure Erase(const std::string& what, std::string box = {});
ExpectedFailure UnknownErase();
// "Firmware flashing -> WHAT"; the box shows `box`, or WHAT when it is empty.
ExpectedFailure Flashing(const std::string& what, std::string box = {});
ExpectedFailure UnknownFlashing();
ExpectedFailure CannotOpen();
ExpectedFailure BadFile(int record);

// The failure with PATH replaced by `path`.
ExpectedFailure WithPath(ExpectedFailure failure, const std::string& path);

} // namespace quelvar::test

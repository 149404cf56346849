#pragma once

#include "firmware/LocalCheckFault.h"
#include "firmware/LocalCheckOutcome.h"
#include "firmware/UploadRecords.h"

#include <string>

namespace quelvar {

// The local check of an upload: reads the file at `path` into `text` and builds the record
// list from it. On BadFormat, `records` holds the entries accepted before the fault, and
// `text` may hold only the start of the file: reading stops once the rest cannot change
// the outcome. On CannotOpen `records` is empty. `fault`, when given, receives the cause
// of a CannotOpen or BadFormat.
LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records,
                                LocalCheckFault* fault = nullptr);

} // namespace quelvar

#pragma once

#include "firmware/UploadRecords.h"

#include <cstddef>
#include <string>

namespace quelvar {

enum class LocalCheckOutcome { Valid, CannotOpen, BadFormat };

// The local check of an upload: reads the file at `path` into `text` and builds the record
// list from it. On BadFormat, `records` holds the entries accepted before the fault.
LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records);

} // namespace quelvar

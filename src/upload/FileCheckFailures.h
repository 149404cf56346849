#pragma once

#include "link/FailureTable.h"

#include <cstddef>
#include <string>

namespace quelvar {

// The local check's failures, the same on both links.
StepFailure FileOpenFailure(const std::string& path);
StepFailure BadFileFailure(std::size_t recordNumber, const std::string& path);

// The file "PATH" can not be open
std::string CannotOpenFileText(const std::string& path);

// Record #N has bad format. The file "PATH" is not a valid S19 Firmware File
std::string BadFormatFileText(std::size_t recordNumber, const std::string& path);

} // namespace quelvar

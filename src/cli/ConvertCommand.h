#pragma once

#include "firmware/LocalCheck.h"

#include <cstdio>
#include <string>

namespace quelvar::cli {

struct ConvertOptions {
    std::string path;   // the firmware file, of any format the upload reads
    std::string output; // the S-record file to write; "-" for the standard output
    FirmwareReadOptions reading;
};

// Writes the records that an upload of the file would send, one a line, as an S-record
// file; reports the failure of the file's check as `check` does. Returns the exit code.
int RunConvertCommand(const ConvertOptions& options, std::FILE* out, std::FILE* err);

} // namespace quelvar::cli

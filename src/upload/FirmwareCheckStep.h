#pragma once

#include "firmware/UploadRecords.h"
#include "upload/UploadRun.h"

#include <optional>
#include <string>

namespace quelvar {

// A firmware file that was read and checked before the run, for runs that share one reading
// of it (several modules loaded with one file): its record list, header first, and what
// the file was found to be. The list must outlive the runs.
struct CheckedFirmware {
    const UploadRecords& records;
    FirmwareFormat format = FirmwareFormat::SRecord;
};

// The local check of the file at `path`, as the check step makes it: reads it into `text`
// and builds `records` from it, and tells `outcome` what the file was found to be and, when
// it was refused, why. Returns the step's failure when the file was refused.
std::optional<StepFailure> CheckFirmwareFile(const std::string& path,
                                             const FirmwareReadOptions& reading, std::string& text,
                                             UploadRecords& records, UploadOutcome& outcome);

// The local check step, the same on every link: reads the host's firmware path into
// `text` and builds `records` from it. False once the step's failure has been reported.
bool RunFirmwareCheckStep(UploadRun& run, std::string& text, UploadRecords& records);

// The same step for a file checked before the run: its texts, without reading the file again.
void ReportCheckedFirmware(UploadRun& run, const CheckedFirmware& firmware);

} // namespace quelvar

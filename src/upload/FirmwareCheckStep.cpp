/*
 * Checks the firmware file at the start of an upload run and reports the result to the run.
 * CheckFirmwareFile has RunLocalCheck fill the text and the record list, copies what was found
 * into the outcome, and turns a refusal into a StepFailure. RunFirmwareCheckStep calls it with the
 * host's path and options and reports either end of the step. ReportCheckedFirmware gives the
 * passing texts alone, from records built earlier.
 */
#include "upload/FirmwareCheckStep.h"

#include "firmware/LocalCheck.h"
#include "upload/FileCheckFailures.h"

namespace quelvar {

namespace {

// "1,204": the thousands set apart, as the log shows counts.
std::string GroupedCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    // The first group takes the digits left over by threes: "1204" starts with "1" and then gets
    // ",204". A length divisible by three starts with a full group, as an empty one would put a
    // comma in front.
    std::size_t at = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    std::string grouped = digits.substr(0, at);
    for (; at < digits.size(); at += 3) {
        grouped += ',';
        grouped.append(digits, at, 3);
    }
    return grouped;
}

// The end of a check that passed.
void ReportCheckPassed(UploadRun& run, FirmwareFormat format, std::size_t recordCount) {
    // A file of another format is sent as the records made of it: the log says so.
    if (format != FirmwareFormat::SRecord)
        run.LogLine(std::string("Local firmware check -> converted from ") +
                    FirmwareFormatName(format) + ": " + GroupedCount(recordCount) + " records");
    run.StepDone(STEP_CHECK, "Local firmware check -> OK");
}

} // namespace

std::optional<StepFailure> CheckFirmwareFile(const std::string& path,
                                             const FirmwareReadOptions& reading, std::string& text,
                                             UploadRecords& records, UploadOutcome& outcome) {
    LocalCheckFault fault;
    FirmwareSource source;
    const LocalCheckOutcome checked = RunLocalCheck(path, text, records, &fault, reading, &source);
    // A file that could not be opened has no known format, so the outcome's stays as it was.
    if (checked != LocalCheckOutcome::CannotOpen)
        outcome.format = source.format;
    if (checked != LocalCheckOutcome::Valid) {
        outcome.fileCheck = checked;
        outcome.fileFault = std::move(fault);
    }
    switch (checked) {
    case LocalCheckOutcome::CannotOpen:
        return FileOpenFailure(path);
    case LocalCheckOutcome::BadFormat:
        // The record number shown is the size of the list as the refused check left it.
        return BadFileFailure(records.GetSize(), path);
    case LocalCheckOutcome::Valid:
        break;
    }
    return std::nullopt;
}

bool RunFirmwareCheckStep(UploadRun& run, std::string& text, UploadRecords& records) {
    run.Host().SetStatusText("Check firmware file...");
    const std::string path = run.Outcome().path = run.Host().GetFirmwarePath();
    if (const std::optional<StepFailure> failure = CheckFirmwareFile(
            path, run.Host().GetFirmwareReadOptions(), text, records, run.Outcome())) {
        run.StepFailed(STEP_CHECK, *failure);
        return false;
    }
    // A passed check has set the format, so the fallback is not reached here.
    ReportCheckPassed(run, run.Outcome().format.value_or(FirmwareFormat::SRecord),
                      records.GetSize());
    return true;
}

void ReportCheckedFirmware(UploadRun& run, const CheckedFirmware& firmware) {
    run.Host().SetStatusText("Check firmware file...");
    run.Outcome().path = run.Host().GetFirmwarePath();
    run.Outcome().format = firmware.format;
    ReportCheckPassed(run, firmware.format, firmware.records.GetSize());
}

} // namespace quelvar

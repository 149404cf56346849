#include "upload/FirmwareCheckStep.h"

#include "firmware/LocalCheck.h"
#include "upload/FileCheckFailures.h"

namespace quelvar {

namespace {

// "1,204": the thousands set apart, as the log shows counts.
std::string GroupedCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::size_t at = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    std::string grouped = digits.substr(0, at);
    for (; at < digits.size(); at += 3) {
        grouped += ',';
        grouped.append(digits, at, 3);
    }
    return grouped;
}

} // namespace

bool RunFirmwareCheckStep(UploadRun& run, std::string& text, UploadRecords& records) {
    run.Host().SetStatusText("Check firmware file...");
    const std::string path = run.Outcome().path = run.Host().GetFirmwarePath();
    LocalCheckFault fault;
    FirmwareSource source;
    const LocalCheckOutcome checked =
        RunLocalCheck(path, text, records, &fault, run.Host().GetFirmwareReadOptions(), &source);
    if (checked != LocalCheckOutcome::CannotOpen)
        run.Outcome().format = source.format;
    if (checked != LocalCheckOutcome::Valid) {
        run.Outcome().fileCheck = checked;
        run.Outcome().fileFault = std::move(fault);
    }
    switch (checked) {
    case LocalCheckOutcome::CannotOpen:
        run.StepFailed(STEP_CHECK, FileOpenFailure(path));
        return false;
    case LocalCheckOutcome::BadFormat:
        run.StepFailed(STEP_CHECK, BadFileFailure(records.GetSize(), path));
        return false;
    case LocalCheckOutcome::Valid:
        break;
    }
    // A file of another format is sent as the records made of it: the log says so.
    if (source.format != FirmwareFormat::SRecord)
        run.LogLine(std::string("Local firmware check -> converted from ") +
                    FirmwareFormatName(source.format) + ": " + GroupedCount(records.GetSize()) +
                    " records");
    run.StepDone(STEP_CHECK, "Local firmware check -> OK");
    return true;
}

} // namespace quelvar

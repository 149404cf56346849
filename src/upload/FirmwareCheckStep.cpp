#include "upload/FirmwareCheckStep.h"

#include "firmware/LocalCheck.h"
#include "upload/FileCheckFailures.h"

namespace quelvar {

bool RunFirmwareCheckStep(UploadRun& run, std::string& text, UploadRecords& records) {
    run.Host().SetStatusText("Check firmware file...");
    const std::string path = run.Outcome().path = run.Host().GetFirmwarePath();
    LocalCheckFault fault;
    const LocalCheckOutcome checked = RunLocalCheck(path, text, records, &fault);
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
    run.StepDone(STEP_CHECK, "Local firmware check -> OK");
    return true;
}

} // namespace quelvar

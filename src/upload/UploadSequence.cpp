/*
 * Runs one upload in a fixed order: find the module, check the firmware, erase, send the records,
 * wait for the flashing result. A step that fails hands its failure to the run, which reports it
 * and unlocks the host, so the procedure just returns.
 */
#include "upload/UploadSequence.h"

#include "firmware/UploadRecords.h"
#include "link/RecordSending.h"
#include "upload/FirmwareCheckStep.h"
#include "upload/UploadRun.h"

#include <string>

namespace quelvar {

void UploadProc(IUploadHost& host, CLogger& logger, ModuleLink& link, const CancelRequest* cancel,
                const CheckedFirmware* checked) {
    UploadRun run(host, logger, link, cancel);
    run.Begin();

    if (run.CancelledBefore(STEP_LINK))
        return;
    host.SetStatusText(link.StepTexts().findStatus);
    // A LinkResult holds a value only on failure; an empty one lets the upload go on.
    if (const LinkResult failed = link.FindModule(host))
        return run.StepFailed(STEP_LINK, *failed);
    run.StepDone(STEP_LINK, link.StepTexts().findOk);

    std::string text;
    UploadRecords ownRecords;
    if (checked != nullptr)
        ReportCheckedFirmware(run, *checked);
    else if (!RunFirmwareCheckStep(run, text, ownRecords))
        return;
    const UploadRecords& records = checked != nullptr ? checked->records : ownRecords;

    if (run.CancelledBefore(STEP_ERASE))
        return;
    host.SetStatusText("Flash buffer erase...");
    if (const LinkResult failed = link.Erase(host, records[0]))
        return run.StepFailed(STEP_ERASE, *failed);
    run.StepDone(STEP_ERASE, "Erase -> OK");
    host.StopBusyProgress();

    // The header went with the erase: the records after it are sent.
    host.SetStatusText("Send firmware...");
    // With five entries, entry 0 went out in Erase and entries 1 to 4 go out here.
    const SendingEnd sending = SendFirmware(link, host, records.Entries().subspan(1), cancel);
    // Stored before the two exits below, because both report the outcome to the host.
    run.Outcome().endRecordSent = sending.lastRecordSent;
    if (sending.failed)
        return run.StepFailed(STEP_SEND, *sending.failed);
    if (sending.cancelled)
        return run.Cancelled(STEP_SEND);
    run.StepDone(STEP_SEND, "Firmware sending -> OK");
    // Busy again for the flashing wait. A failure or cancellation from here on stops the bar
    // inside the run; the success path stops it itself.
    host.StartBusyProgress();

    if (run.CancelledBefore(STEP_FLASH))
        return;
    host.SetStatusText(link.StepTexts().flashStatus);
    if (const LinkResult failed = link.WaitFlashResult(host))
        return run.StepFailed(STEP_FLASH, *failed);
    host.StopBusyProgress();
    run.StepDone(STEP_FLASH, "Firmware flashing -> OK");
    run.Succeeded();
}

} // namespace quelvar

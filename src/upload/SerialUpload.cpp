#include "upload/SerialUpload.h"

#include "seriallink/ComPortRun.h"
#include "seriallink/SerialBootloader.h"
#include "upload/FirmwareCheckStep.h"
#include "upload/StepFailures.h"
#include "upload/UploadRun.h"

#include <optional>

namespace quelvar {

int SerialUploadProc(IUploadHost& host, CLogger& logger, const SerialSettings& settings) {
    UploadRun run(host, logger, UploadLink::Serial);
    UploadOutcome& outcome = run.Outcome();
    // One device and one claim on it for the whole run, whatever the steps open; let go
    // before the outcome is shown, so that the port is free while the user reads it.
    std::optional<ComPortRun> comPorts(std::in_place, settings.resolveComPort);
    run.ReleaseBeforeReport([&comPorts] { comPorts.reset(); });
    run.Begin();
    LinkCause cause;

    // The port is read anew for every step, as the window's list is.
    host.SetStatusText("Wait for bootloader hook...");
    int port = outcome.comPortIndex = host.GetComPortIndex();
    outcome.timeoutMs = settings.hookTimeoutMs;
    if (const ModuleReply reply = WaitBootloaderHook(port, settings, &cause); reply != REPLY_ACK)
        return run.StepFailed(STEP_LINK, BootloaderHookFailure(reply, port), reply, cause);
    run.StepDone(STEP_LINK, "Bootloader hook -> OK");

    std::string text;
    UploadRecords records;
    if (!RunFirmwareCheckStep(run, text, records))
        return UploadRun::kFailed;

    host.SetStatusText("Flash buffer erase...");
    port = outcome.comPortIndex = host.GetComPortIndex();
    outcome.timeoutMs = settings.eraseTimeoutMs;
    if (const ModuleReply reply =
            SerialSendRecord(port, records[0], settings.eraseTimeoutMs, &cause);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_ERASE, SerialEraseFailure(reply, records[0], port), reply,
                              cause);
    run.StepDone(STEP_ERASE, "Erase -> OK");
    records.RemoveAt(0);
    host.StopBusyProgress();

    host.SetStatusText("Send firmware...");
    port = outcome.comPortIndex = host.GetComPortIndex();
    outcome.timeoutMs = settings.recordTimeoutMs;
    std::size_t failed = 0;
    if (const ModuleReply reply = SerialSendFirmware(records, port, settings, host, failed, &cause);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_SEND,
                              SerialSendingFailure(reply, failed + 1, records[failed], port), reply,
                              cause);
    run.StepDone(STEP_SEND, "Firmware sending -> OK");
    host.StartBusyProgress();

    host.SetStatusText("Flash firmware...");
    port = outcome.comPortIndex = host.GetComPortIndex();
    outcome.timeoutMs = settings.flashTimeoutMs;
    if (const ModuleReply reply = SerialWaitFlashResult(port, settings, &cause); reply != REPLY_ACK)
        return run.StepFailed(STEP_FLASH, SerialFlashingFailure(reply, port), reply, cause);
    host.StopBusyProgress();
    run.StepDone(STEP_FLASH, "Firmware flashing -> OK");
    return run.Succeeded();
}

} // namespace quelvar

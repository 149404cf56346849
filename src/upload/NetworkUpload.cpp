#include "upload/NetworkUpload.h"

#include "netlink/BroadcastCheck.h"
#include "netlink/NetworkCommands.h"
#include "upload/FirmwareCheckStep.h"
#include "upload/StepFailures.h"
#include "upload/UploadRun.h"

namespace quelvar {

int NetworkUploadProc(IUploadHost& host, CLogger& logger, const NetworkSettings& settings) {
    UploadRun run(host, logger);
    run.Begin();

    host.SetStatusText("Test Link...");
    const std::string address = host.GetModuleAddress();
    if (IsBroadcastAddress(address))
        return run.StepFailed(STEP_LINK, BroadcastFailure(address));
    if (const ModuleReply reply = TestLink(settings, address); reply != REPLY_ACK)
        return run.StepFailed(STEP_LINK, LinkTestFailure(reply, address));
    run.StepDone(STEP_LINK, "Link test -> OK");

    std::string text;
    UploadRecords records;
    if (!RunFirmwareCheckStep(run, text, records))
        return UploadRun::kFailed;

    host.SetStatusText("Flash buffer erase...");
    if (const ModuleReply reply =
            SendRecord(records[0], address, settings, settings.eraseTimeoutMs);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_ERASE, NetworkEraseFailure(reply, records[0]));
    run.StepDone(STEP_ERASE, "Erase -> OK");
    records.RemoveAt(0);
    host.StopBusyProgress();

    host.SetStatusText("Send firmware...");
    std::size_t failed = 0;
    if (const ModuleReply reply = SendFirmware(records, address, settings, host, failed);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_SEND, NetworkSendingFailure(reply, failed + 1, records[failed]));
    run.StepDone(STEP_SEND, "Firmware sending -> OK");
    host.StartBusyProgress();

    host.SetStatusText("Flash firmware and restart...");
    if (const ModuleReply reply = WaitFlashResult(address, settings, settings.flashTimeoutMs);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_FLASH, NetworkFlashingFailure(reply));
    host.StopBusyProgress();
    run.StepDone(STEP_FLASH, "Firmware flashing -> OK");
    return run.Succeeded();
}

} // namespace quelvar

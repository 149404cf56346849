#include "upload/NetworkUpload.h"

#include "netlink/BroadcastCheck.h"
#include "netlink/NetworkCommands.h"
#include "upload/FirmwareCheckStep.h"
#include "upload/StepFailures.h"
#include "upload/UploadRun.h"

namespace quelvar {

int NetworkUploadProc(IUploadHost& host, CLogger& logger, const NetworkSettings& settings) {
    UploadRun run(host, logger, UploadLink::Network);
    UploadOutcome& outcome = run.Outcome();
    outcome.localPort = settings.localPort;
    outcome.remotePort = settings.remotePort;
    run.Begin();
    LinkCause cause;

    host.SetStatusText("Test Link...");
    const std::string address = host.GetModuleAddress();
    outcome.address = address;
    if (IsBroadcastAddress(address))
        return run.StepFailed(STEP_LINK, BroadcastFailure(address));
    outcome.timeoutMs = settings.linkTestTimeoutMs;
    if (const ModuleReply reply = TestLink(settings, address, &cause); reply != REPLY_ACK)
        return run.StepFailed(STEP_LINK, LinkTestFailure(reply, address), reply, cause);
    run.StepDone(STEP_LINK, "Link test -> OK");

    std::string text;
    UploadRecords records;
    if (!RunFirmwareCheckStep(run, text, records))
        return UploadRun::kFailed;

    host.SetStatusText("Flash buffer erase...");
    outcome.timeoutMs = settings.eraseTimeoutMs;
    if (const ModuleReply reply =
            SendRecord(records[0], address, settings, settings.eraseTimeoutMs, &cause);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_ERASE, NetworkEraseFailure(reply, records[0]), reply, cause);
    run.StepDone(STEP_ERASE, "Erase -> OK");
    records.RemoveAt(0);
    host.StopBusyProgress();

    host.SetStatusText("Send firmware...");
    outcome.timeoutMs = settings.recordTimeoutMs;
    std::size_t failed = 0;
    if (const ModuleReply reply = SendFirmware(records, address, settings, host, failed, &cause);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_SEND, NetworkSendingFailure(reply, failed + 1, records[failed]),
                              reply, cause);
    run.StepDone(STEP_SEND, "Firmware sending -> OK");
    host.StartBusyProgress();

    host.SetStatusText("Flash firmware and restart...");
    outcome.timeoutMs = settings.flashTimeoutMs;
    if (const ModuleReply reply =
            WaitFlashResult(address, settings, settings.flashTimeoutMs, &cause);
        reply != REPLY_ACK)
        return run.StepFailed(STEP_FLASH, NetworkFlashingFailure(reply), reply, cause);
    host.StopBusyProgress();
    run.StepDone(STEP_FLASH, "Firmware flashing -> OK");
    return run.Succeeded();
}

} // namespace quelvar

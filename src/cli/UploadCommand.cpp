#include "cli/UploadCommand.h"

#include "cli/CancelNotice.h"
#include "cli/Console.h"
#include "cli/ConsoleHost.h"
#include "cli/ExitCode.h"
#include "cli/InterruptHandler.h"
#include "cli/JsonHost.h"
#include "seriallink/ComPortNames.h"
#include "upload/FailureHints.h"
#include "upload/LinkChoice.h"
#include "upload/UploadSequence.h"

#include <memory>

namespace quelvar::cli {

namespace {

// The run's outcome, as it reported it to `host`. Ctrl-C during the run cancels it.
std::optional<UploadOutcome> RunUpload(ConsoleHostBase& host, const UploadOptions& options,
                                       const SerialSettings& serial) {
    CancelRequest cancel;
    const InterruptHandler interrupts(cancel);
    const std::unique_ptr<ModuleLink> link =
        MakeModuleLink(options.link, options.network, serial, &cancel);
    UploadProc(host, host.Logger(), *link, &cancel);
    return host.Outcome();
}

// The line after the run's own texts: what lies behind a failure, or what a cancellation
// left the module doing.
std::string HintFor(const std::optional<UploadOutcome>& outcome) {
    static const HintAdvice advice{"see quelvar-cli ports, or give the device with --device"};
    if (!outcome)
        return {};
    if (outcome->cancelledStep)
        return CancelNotice(*outcome);
    return FailureHint(*outcome, advice);
}

} // namespace

int RunUploadCommand(const UploadOptions& options, std::FILE* out, std::FILE* err,
                     const std::function<bool()>& socketLayerUsable) {
    OutliveClosedReaders();
    if (options.link == UploadLink::Network && !socketLayerUsable()) {
        std::fputs("quelvar-cli: the socket layer cannot be used (no network socket can be made): "
                   "no upload over the network is possible\n",
                   err);
        return kExitFailure;
    }

    UploadTarget target{options.path, options.address, 0, options.reading};
    if (options.link == UploadLink::Serial)
        target.comPortIndex = (options.comNumber > 0 ? options.comNumber : 1) - 1;
    SerialSettings serialSettings = options.serial;
    if (!options.device.empty()) {
        // The device stands in for the COM port, as a pinned port does.
        serialSettings.resolveComPort = [device = options.device,
                                         number = target.comPortIndex + 1](int asked) {
            return asked == number ? device : ResolveComPort(asked);
        };
    }

    std::optional<UploadOutcome> outcome;
    std::string hint;
    if (options.json) {
        JsonHost host(target, out);
        outcome = RunUpload(host, options, serialSettings);
        hint = HintFor(outcome);
        host.Result(outcome);
    } else {
        std::unique_ptr<TerminalProgress> progress;
        if (IsConsole(err))
            progress = std::make_unique<TerminalProgress>(err);
        ConsoleHost host(target, out, progress.get());
        outcome = RunUpload(host, options, serialSettings);
        hint = HintFor(outcome);
    }

    if (!hint.empty())
        std::fprintf(err, "quelvar-cli: %s\n", hint.c_str());
    return UploadExitCode(outcome);
}

} // namespace quelvar::cli

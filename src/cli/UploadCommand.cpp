/*
 * Takes one upload from its options to the exit code. RunUploadCommand picks a JSON or a console
 * host, RunUpload drives the upload against it and reads the outcome back from it, and the hint
 * and the exit code both come from that outcome. Ignoring closed pipes and checking the sockets
 * come before any host is made.
 */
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
std::optional<UploadOutcome> RunUpload(ConsoleHostBase& host, const UploadOptions& options) {
    CancelRequest cancel;
    // Declared after `cancel`, so it is destroyed first and the signal handler never keeps a
    // pointer to a dead request.
    const InterruptHandler interrupts(cancel);
    const std::unique_ptr<ModuleLink> link =
        MakeModuleLink(options.link, options.network, SerialSettingsOf(options), &cancel);
    UploadProc(host, host.Logger(), *link, &cancel);
    return host.Outcome();
}

} // namespace

UploadTarget RunTargetOf(const UploadOptions& options) {
    UploadTarget target{options.path, options.address, 0, options.reading};
    // The index counts from 0: --com 3 gives 2, and a number that was not given (0) gives 0, the
    // index of COM1.
    if (options.link == UploadLink::Serial)
        target.comPortIndex = (options.comNumber > 0 ? options.comNumber : 1) - 1;
    return target;
}

SerialSettings SerialSettingsOf(const UploadOptions& options) {
    SerialSettings settings = options.serial;
    if (options.link == UploadLink::Serial && !options.device.empty()) {
        // The lambda outlives this call, so it holds copies. Only the run's own number leads to
        // the device (1 when --com is not given); other numbers go through the usual lookup.
        settings.resolveComPort = [device = options.device,
                                   number = RunTargetOf(options).comPortIndex + 1](int asked) {
            return asked == number ? device : ResolveComPort(asked);
        };
    }
    return settings;
}

bool CheckSocketLayer(std::FILE* err, const std::function<bool()>& socketLayerUsable) {
    if (socketLayerUsable())
        return true;
    std::fputs("quelvar-cli: the socket layer cannot be used (no network socket can be made): "
               "no upload over the network is possible\n",
               err);
    return false;
}

std::string HintFor(const std::optional<UploadOutcome>& outcome) {
    static const HintAdvice advice{"see quelvar-cli ports, or give the device with --device"};
    if (!outcome)
        return {};
    // Tested first, so a cancelled run gets the notice about the module's state and not a failure
    // hint.
    if (outcome->cancelledStep)
        return CancelNotice(*outcome);
    return FailureHint(*outcome, advice);
}

int RunUploadCommand(const UploadOptions& options, std::FILE* out, std::FILE* err,
                     const std::function<bool()>& socketLayerUsable) {
    OutliveClosedReaders();
    if (options.link == UploadLink::Network && !CheckSocketLayer(err, socketLayerUsable))
        return kExitFailure;

    std::optional<UploadOutcome> outcome;
    if (options.json) {
        JsonHost host(RunTargetOf(options), out);
        outcome = RunUpload(host, options);
        host.Result(outcome);
    } else {
        // Declared before `host`, which holds a plain pointer to it, so the bar outlives the host.
        // The end of this block takes the bar off the terminal before the hint is printed there.
        // It stays null when `err` is no terminal.
        std::unique_ptr<TerminalProgress> progress;
        if (IsConsole(err))
            progress = std::make_unique<TerminalProgress>(err);
        ConsoleHost host(RunTargetOf(options), out, progress.get());
        outcome = RunUpload(host, options);
    }

    const std::string hint = HintFor(outcome);
    if (!hint.empty())
        std::fprintf(err, "quelvar-cli: %s\n", hint.c_str());
    return UploadExitCode(outcome);
}

} // namespace quelvar::cli

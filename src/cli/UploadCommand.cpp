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

CLI::App* AddUploadCommand(CLI::App& app, UploadOptions& options) {
    CLI::App* upload = app.add_subcommand(
        "upload", "Load a firmware file into the module, over the network or its serial "
                  "bootloader");
    upload->footer(
        "Exactly one of --ip, --com or --device chooses the link (--device may be given with "
        "--com).\n"
        "With --device, the port is still named COM<n> in the run's texts: COM1, or the --com "
        "number\n"
        "when given (the device stands in for that COM port, as QUELVAR_COM<n> would make "
        "it).\n"
        "Exit code: 0 the upload succeeded, 1 it failed, 2 the command line is wrong, 130 "
        "it was\n"
        "cancelled (Ctrl-C or SIGTERM: the run stops before its next exchange with the "
        "module).");

    CLI::Option* ip =
        upload
            ->add_option("--ip", options.address,
                         "Upload over the network to the module at this IPv4 address (A.B.C.D, "
                         "each part 0..255)")
            ->check(CLI::Validator(
                [](const std::string& typed) -> std::string {
                    if (ParseModuleAddress(typed))
                        return {};
                    return "\"" + typed + "\" is not an IPv4 address A.B.C.D (each part 0..255)";
                },
                ""))
            ->type_name("A.B.C.D");
    CLI::Option* com =
        upload
            ->add_option("--com", options.comNumber,
                         "Upload through the serial bootloader on COM port N, numbered as the "
                         "port list shows it (COM1 = 1); see quelvar-cli ports")
            ->check(CLI::Range(1, kComPortCount).description(""))
            ->type_name("N");
    CLI::Option* device =
        upload
            ->add_option("--device", options.device,
                         "Upload through the serial bootloader on this serial device (e.g. "
                         "/dev/ttyUSB0), bypassing the COM port names")
            ->check(CLI::Validator(
                [](std::string& path) -> std::string {
                    return path.empty() ? "the device path is empty" : "";
                },
                ""))
            ->type_name("PATH");
    ip->excludes(com);
    ip->excludes(device);
    upload->add_flag("--json", options.json,
                     "Print every step of the run as one JSON object a line instead (schema in "
                     "quelvar-cli(1) and the user guide)");
    upload->add_option("FILE", options.path, "The S-record firmware file")
        ->required()
        ->type_name("");

    // For tests: other ports and shorter time-outs, to run against a substitute module.
    const std::string hidden;
    upload->add_option("--local-port", options.network.localPort)->group(hidden);
    upload->add_option("--remote-port", options.network.remotePort)->group(hidden);
    upload->add_option("--link-test-timeout-ms", options.network.linkTestTimeoutMs)->group(hidden);
    upload->add_option("--hook-timeout-ms", options.serial.hookTimeoutMs)->group(hidden);
    upload
        ->add_option_function<unsigned>("--erase-timeout-ms",
                                        [&options](const unsigned& ms) {
                                            options.network.eraseTimeoutMs = ms;
                                            options.serial.eraseTimeoutMs = ms;
                                        })
        ->group(hidden);
    upload
        ->add_option_function<unsigned>("--record-timeout-ms",
                                        [&options](const unsigned& ms) {
                                            options.network.recordTimeoutMs = ms;
                                            options.serial.recordTimeoutMs = ms;
                                        })
        ->group(hidden);
    upload
        ->add_option_function<unsigned>("--flash-timeout-ms",
                                        [&options](const unsigned& ms) {
                                            options.network.flashTimeoutMs = ms;
                                            options.serial.flashTimeoutMs = ms;
                                        })
        ->group(hidden);

    upload->callback([ip, com, device, &options] {
        if (ip->count() == 0 && com->count() == 0 && device->count() == 0)
            throw CLI::RequiredError("one of --ip, --com or --device");
        // As the window's field gives it: "%d.%d.%d.%d".
        if (ip->count() != 0) {
            options.link = UploadLink::Network;
            options.address = ParseModuleAddress(options.address).value_or(options.address);
        }
    });
    return upload;
}

int RunUploadCommand(const UploadOptions& options, std::FILE* out, std::FILE* err,
                     const std::function<bool()>& socketLayerUsable) {
    OutliveClosedReaders();
    if (options.link == UploadLink::Network && !socketLayerUsable()) {
        std::fputs("quelvar-cli: the socket layer cannot be used (no network socket can be made): "
                   "no upload over the network is possible\n",
                   err);
        return kExitFailure;
    }

    UploadTarget target{options.path, options.address, 0};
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

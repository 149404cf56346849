#include "cli/CommandLine.h"

#include "cli/AddressOption.h"
#include "cli/ExitCode.h"
#include "cli/ModuleAddress.h"
#include "seriallink/ComPortNames.h"

#include <CLI/CLI.hpp>
#include <quelvar/Version.h>

// The whole command line is read here, so that only this file pays for compiling the
// command-line library.

namespace quelvar::cli {

namespace {

// An option that takes a 32-bit address, hexadecimal with "0x" or decimal.
CLI::Option* AddAddressOption(CLI::App* command, const std::string& name,
                              std::optional<std::uint32_t>& value, const std::string& help) {
    return command
        ->add_option_function<std::string>(
            name, [&value](const std::string& typed) { value = ParseAddressOption(typed); }, help)
        ->check(CLI::Validator(
            [](const std::string& typed) -> std::string {
                if (ParseAddressOption(typed))
                    return {};
                return "\"" + typed +
                       "\" is not an address: 0x followed by up to 8 hexadecimal digits, or a "
                       "decimal number up to 4294967295";
            },
            ""))
        ->type_name("ADDR");
}

// --base and --entry: how a raw binary image is read.
void AddReadingOptions(CLI::App* command, FirmwareReadOptions& reading) {
    CLI::Option* base = AddAddressOption(
        command, "--base", reading.base,
        "Read the file as a raw binary image that loads at ADDR (e.g. 0x08000000), whatever "
        "it holds");
    AddAddressOption(command, "--entry", reading.entry,
                     "With --base: the address the end record names (the firmware's start "
                     "address); the base when not given")
        ->needs(base);
}

// The firmware file a command reads, and how it reads a raw binary image.
void AddFirmwareFile(CLI::App* command, std::string& path, FirmwareReadOptions& reading) {
    command
        ->add_option("FILE", path,
                     "The firmware file: S-record, Intel HEX, ELF, or a raw binary image with "
                     "--base")
        ->required()
        ->type_name("");
    AddReadingOptions(command, reading);
}

// Adds "upload" to the command line, its options going to `options`.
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
    AddFirmwareFile(upload, options.path, options.reading);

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

CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& check) {
    CLI::App* command = app.add_subcommand(
        "check", "Read and check a firmware file as an upload would, without sending anything");
    command->add_flag("--list", check.list,
                      "Print every entry of the record list, one a line, instead of the "
                      "summary");
    AddFirmwareFile(command, check.path, check.reading);
    return command;
}

CLI::App* AddConvertCommand(CLI::App& app, ConvertOptions& convert) {
    CLI::App* command = app.add_subcommand(
        "convert", "Write the S-records an upload of a firmware file would send, as an "
                   "S-record file");
    AddFirmwareFile(command, convert.path, convert.reading);
    command
        ->add_option("-o,--output", convert.output,
                     "The S-record file to write (replaced when it exists); - for the "
                     "standard output")
        ->required()
        ->type_name("OUT");
    return command;
}

} // namespace

std::optional<int> ParseCommandLine(std::vector<std::string> arguments, CommandLine& line) {
    CLI::App app{"Quelvar firmware loader: console front end"};
    app.name("quelvar-cli");
    app.set_version_flag("--version", std::string("quelvar-cli ") + kVersion);
    app.require_subcommand(1);

    CLI::App* check = AddCheckCommand(app, line.check);
    CLI::App* ports = app.add_subcommand(
        "ports", "List the COM port names and the serial devices they stand for");
    CLI::App* upload = AddUploadCommand(app, line.upload);
    CLI::App* convert = AddConvertCommand(app, line.convert);

    // CLI11 reads C strings: the UTF-8 texts, kept alive for the parse.
    std::vector<char*> pointers;
    pointers.reserve(arguments.size());
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (check->parsed())
        line.command = CliCommand::Check;
    else if (ports->parsed())
        line.command = CliCommand::Ports;
    else if (upload->parsed())
        line.command = CliCommand::Upload;
    else if (convert->parsed())
        line.command = CliCommand::Convert;
    else
        return kExitUsage;
    return std::nullopt;
}

} // namespace quelvar::cli

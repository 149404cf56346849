/*
 * Declares the four commands with CLI11 and turns the arguments into a CommandLine. The options
 * write straight into `line` or, for the modules of an upload, into a shared TargetOptions, while
 * ParseCommandLine runs the parse. The upload command's callback, called within that parse, puts
 * the modules in the order typed, refuses repeats and fills both the station options and those of
 * a single upload. The command that was used then decides `line.command`. Errors travel as CLI11
 * exceptions up to ParseCommandLine, which turns them into an exit code.
 */
#include "cli/CommandLine.h"

#include "cli/AddressOption.h"
#include "cli/ExitCode.h"
#include "cli/ModuleAddress.h"
#include "seriallink/ComPortNames.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <quelvar/Version.h>

// The whole command line is read here, so that only this file pays for compiling the
// command-line library.

namespace quelvar::cli {

namespace {

// An option that takes a 32-bit address, hexadecimal with "0x" or decimal.
CLI::Option* AddAddressOption(CLI::App* command, const std::string& name,
                              std::optional<std::uint32_t>& value, const std::string& help) {
    // The text is parsed twice: once in the check, to refuse it with a message, and once in the
    // callback, to store it. CLI11 runs the check first, so a text that is no address never
    // reaches `value`. The callback holds a reference to `value`, which therefore has to outlive
    // the parse.
    return command
        ->add_option_function<std::string>(
            name, [&value](const std::string& typed) { value = ParseAddressOption(typed); }, help)
        ->check(CLI::Validator(
            [](const std::string& typed) -> std::string {
                // For CLI11 an empty result accepts the value; anything else is the error message.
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
    // The tie to `base` makes --entry without --base an error of the command line, instead of an
    // option that is quietly ignored.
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

// The modules an upload command names, as its options give them, in command-line order.
struct TargetOptions {
    std::vector<std::string> addresses; // --ip
    std::vector<int> comNumbers;        // --com
    std::vector<std::string> devices;   // --device
};

std::string ComName(int number) {
    std::string name = "COM";
    name += std::to_string(number);
    return name;
}

// The targets of the command line, in the order it names them. One --device with at most
// one --com and nothing else is one module, as it always was: the device stands in for that
// COM port. Otherwise each option is a module of its own, and a --device's run calls its
// port COM1.
std::vector<StationTarget> TargetsOf(const TargetOptions& given,
                                     const std::vector<CLI::Option*>& order, const CLI::Option* ip,
                                     const CLI::Option* com) {
    // "--device /dev/ttyUSB0 --com 3" gives a single target, named after the device and with COM
    // number 3. A second --com, a second --device or an --ip leads to the general case below,
    // where the same --com 3 would be a module by itself.
    if (given.addresses.empty() && given.devices.size() == 1 && given.comNumbers.size() <= 1) {
        const int number = given.comNumbers.empty() ? 1 : given.comNumbers[0];
        return {StationTarget{given.devices[0], UploadLink::Serial, {}, number, given.devices[0]}};
    }
    std::vector<StationTarget> targets;
    // CLI11 keeps the values per option, while `order` holds one entry per occurrence, so each
    // option needs its own position. "--com 2 --device /dev/ttyUSB0 --com 4" has the COM numbers
    // {2, 4} and the devices {/dev/ttyUSB0}; walking `order` gives COM2, the device, COM4.
    std::size_t nextAddress = 0;
    std::size_t nextCom = 0;
    std::size_t nextDevice = 0;
    for (const CLI::Option* option : order) {
        if (option == ip) {
            const std::string& address = given.addresses.at(nextAddress++);
            targets.push_back({address, UploadLink::Network, address, 0, {}});
        } else if (option == com) {
            const int number = given.comNumbers.at(nextCom++);
            targets.push_back({ComName(number), UploadLink::Serial, {}, number, {}});
        } else {
            // What is left is --device, because the caller puts only the three module options into
            // `order`.
            const std::string& device = given.devices.at(nextDevice++);
            targets.push_back({device, UploadLink::Serial, {}, 1, device});
        }
    }
    return targets;
}

// A module given twice would be loaded by two runs at once: the command line is refused.
void RefuseRepeatedTargets(const std::vector<StationTarget>& targets) {
    // Compares each target with those before it, by name. Addresses have been rewritten to one
    // spelling by then, so two ways of typing the same address count as a repeat. The exception is
    // thrown inside the parse and ends as a usage error.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (targets[i].name == targets[j].name)
                throw CLI::ValidationError(targets[i].name + " is given more than once: name "
                                                             "each module once");
        }
    }
}

// Options that may be given once per module: each occurrence takes one value.
CLI::Option* OncePerModule(CLI::Option* option) {
    // One value per occurrence keeps an option from swallowing what follows it: in "--com 3 FILE"
    // the file stays the positional argument. TakeAll then keeps the values of all occurrences,
    // instead of refusing the second one.
    return option->allow_extra_args(false)->expected(1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
}

// Adds "upload" to the command line, its options going to `line`.
CLI::App* AddUploadCommand(CLI::App& app, CommandLine& line) {
    // The options below are bound to fields of `line` by reference, so it has to stay in place
    // until the parse is over.
    UploadOptions& options = line.upload;
    CLI::App* upload = app.add_subcommand(
        "upload", "Load a firmware file into the module, over the network or its serial "
                  "bootloader, or into several modules at once");
    upload->footer(
        "Each --ip, --com and --device names a module; give as many as the station has.\n"
        "With several modules (or --log, or --repeat), quelvar-cli is a production-line station: "
        "the\n"
        "file is read and checked once, the serial modules load side by side, the network "
        "modules one\n"
        "after the other beside them, and a summary table ends each batch.\n"
        "A lone --device may be given with one --com: the device stands in for that COM port "
        "(COM1\n"
        "when no --com is given), and the run's texts name the port so.\n"
        "Exit code: 0 every module took the firmware, 1 one failed, 2 the command line is "
        "wrong, 130\n"
        "cancelled (Ctrl-C or SIGTERM: the runs stop before their next exchange with the "
        "module).");

    // Shared, because the parse runs only after this function has returned: the options refer to
    // these vectors, and the copy of the pointer in the callback at the end keeps them alive as
    // long as the command.
    auto targets = std::make_shared<TargetOptions>();
    CLI::Option* ip = OncePerModule(
        upload
            ->add_option("--ip", targets->addresses,
                         "Upload over the network to the module at this IPv4 address (A.B.C.D, "
                         "each part 0..255); once per module")
            ->check(CLI::Validator(
                [](const std::string& typed) -> std::string {
                    if (ParseModuleAddress(typed))
                        return {};
                    return "\"" + typed + "\" is not an IPv4 address A.B.C.D (each part 0..255)";
                },
                ""))
            ->type_name("A.B.C.D"));
    CLI::Option* com = OncePerModule(
        upload
            ->add_option("--com", targets->comNumbers,
                         "Upload through the serial bootloader on COM port N, numbered as the "
                         "port list shows it (COM1 = 1); see quelvar-cli ports; once per module")
            ->check(CLI::Range(1, kComPortCount).description(""))
            ->type_name("N"));
    CLI::Option* device = OncePerModule(
        upload
            ->add_option("--device", targets->devices,
                         "Upload through the serial bootloader on this serial device (e.g. "
                         "/dev/ttyUSB0), bypassing the COM port names; once per module")
            ->check(CLI::Validator(
                [](std::string& path) -> std::string {
                    return path.empty() ? "the device path is empty" : "";
                },
                ""))
            ->type_name("PATH"));
    upload->add_flag("--json", options.json,
                     "Print every step of the run as one JSON object a line instead (schema in "
                     "quelvar-cli(1) and the user guide)");
    upload
        ->add_option("--log", line.station.logPath,
                     "Append one line per module and run to FILE: the time, the module, the "
                     "firmware file and its SHA-256, the outcome")
        ->type_name("FILE");
    upload->add_flag("--repeat", line.station.repeat,
                     "After each batch, wait for Enter and load the same modules again (for a "
                     "fixture whose modules are swapped); the end of the input stops");
    AddFirmwareFile(upload, options.path, options.reading);

    // For tests: other ports and shorter time-outs, to run against a substitute module.
    const std::string hidden;
    upload->add_option("--local-port", options.network.localPort)->group(hidden);
    upload->add_option("--remote-port", options.network.remotePort)->group(hidden);
    upload->add_option("--link-test-timeout-ms", options.network.linkTestTimeoutMs)->group(hidden);
    upload->add_option("--hook-timeout-ms", options.serial.hookTimeoutMs)->group(hidden);
    // This time-out and the next two exist on both links, so a function sets the pair from one
    // option; the link test and the hook belong to one link each and are bound directly.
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

    // CLI11 calls this during the parse, once the command's options have their values, so what it
    // throws is reported like any other error of the command line. The check for no module at all
    // comes first, because front() below needs at least one target.
    upload->callback([upload, ip, com, device, targets, &line] {
        if (targets->addresses.empty() && targets->comNumbers.empty() && targets->devices.empty())
            throw CLI::RequiredError("one of --ip, --com or --device");
        // As the window's field gives it: "%d.%d.%d.%d".
        for (std::string& address : targets->addresses)
            address = ParseModuleAddress(address).value_or(address);
        // parse_order() lists every option in the order typed, once per occurrence; the file, the
        // flags and the time-outs are dropped here, as TargetsOf would take them for devices.
        std::vector<CLI::Option*> order;
        for (CLI::Option* option : upload->parse_order()) {
            if (option == ip || option == com || option == device)
                order.push_back(option);
        }
        std::vector<StationTarget> found = TargetsOf(*targets, order, ip, com);
        RefuseRepeatedTargets(found);
        line.station.targets = std::move(found);
        // The station gets the options as typed, before the next statement replaces them with
        // those for the first target. In the other order, the options meant for every module would
        // already be fitted to the first one.
        line.station.run = line.upload;
        line.upload = OptionsFor(line.upload, line.station.targets.front());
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
                   "S-record file (also of S-records of 16- and 24-bit addresses)");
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

// Returns nothing when the program is to go on with `line.command`; a value is the exit code to
// end with at once, after help, the version or an error has been printed.
std::optional<int> ParseCommandLine(std::vector<std::string> arguments, CommandLine& line) {
    CLI::App app{"Quelvar firmware loader: console front end"};
    app.name("quelvar-cli");
    app.set_version_flag("--version", std::string("quelvar-cli ") + kVersion);
    // Exactly one command has to be given; none at all is an error, too.
    app.require_subcommand(1);

    CLI::App* check = AddCheckCommand(app, line.check);
    CLI::App* ports = app.add_subcommand(
        "ports", "List the COM port names and the serial devices they stand for");
    CLI::App* upload = AddUploadCommand(app, line);
    CLI::App* convert = AddConvertCommand(app, line.convert);

    // CLI11 reads C strings: the UTF-8 texts, kept alive for the parse.
    std::vector<char*> pointers;
    // The pointers lead into the strings of `arguments`, which must not be changed or moved until
    // the parse is done. CLI11 takes the first one as the program's name, so the caller has to
    // pass that as well.
    pointers.reserve(arguments.size());
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        // CLI11 derives Success from ParseError, so this handler has to stay ahead of the next
        // one, which would otherwise turn a request for help into a usage error.
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; its result differs with the kind of error and is
        // replaced by the one usage code.
        app.exit(e);
        return kExitUsage;
    }

    // An upload becomes a station run when there is more than one module, a log or a repeat:
    // "--com 3" alone is Upload, "--com 3 --log FILE" is Station. The callback has filled the
    // options of both by now, so only the command is left to choose.
    if (check->parsed())
        line.command = CliCommand::Check;
    else if (ports->parsed())
        line.command = CliCommand::Ports;
    else if (upload->parsed())
        line.command =
            line.station.targets.size() > 1 || line.station.repeat || !line.station.logPath.empty()
                ? CliCommand::Station
                : CliCommand::Upload;
    else if (convert->parsed())
        line.command = CliCommand::Convert;
    else
        return kExitUsage;
    return std::nullopt;
}

} // namespace quelvar::cli

// quelvar-module-sim: the substitute module, for tests and demonstrations.

#include "firmware/FirmwareFile.h"
#include "firmware/RecordList.h"
#include "module-sim/Fault.h"
#include "module-sim/ModuleImage.h"
#include "module-sim/ModuleRun.h"
#include "module-sim/SerialCommand.h"
#include "module-sim/UdpModule.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <quelvar/Version.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelvar::modulesim;

// The footer of the udp subcommand. The option texts set in AddModuleOptions say "below" and mean
// this text, so the fault syntax and the image format have to stay described here.
constexpr const char* kFaultHelp = R"(Faults (--fault WHERE:KIND[:ARG], as often as needed):
  WHERE  test        the reply to "TEST"
         erase       the reply to the header record (record #0)
         record      the reply to every request after the header
         N           the reply to record #N only (numbered as the program numbers
                     records: the header #0, the first record after it #1)
         flash       the report sent on its own after flashing
  KIND   nak[:L]          NAK with reason letter L at byte 5 (none: byte 5 zero);
                          the request is refused
         unknown-letter   NAK with 'X'; the request is refused
         bad-status[:HH]  first byte HH (hexadecimal, default 07), neither ACK nor
                          NAK; the request is refused
         silence          no reply (the request is still carried out)
         late:MS          the reply MS milliseconds late (flash: after the flash delay)
         other-port       the reply from another port of the module's address
         other-address    the reply from --other-address
         oversized[:LEN]  LEN bytes (default 11, at least 11) beginning with ACK
         empty            a datagram of no bytes instead of the reply
         noise[:HEX]      a datagram of the bytes HEX (1 to 64 digit pairs, none 07;
                          default F000FF) instead of the reply
  Examples: --fault erase:nak:E  --fault 3:silence  --fault flash:nak

Protocol: "TEST" -> ACK. S0 erases the buffer and opens it. S3 is stored ('A' when
outside the flash window). S5 must equal the S3 records since the header or the last
S5 ('C'). S7 needs an S5 first and no uncounted S3 since ('C'); then the module
flashes and, after --flash-delay, sends one ACK to the S7's address at the S7's port
(or --report-port). Bad records get 'F'; S3/S5/S7 while the buffer is not open (no
header yet, or after the S7) get 'W'.

Image file (--image): one line per contiguous run of received bytes, in ascending
address order: 8 hexadecimal digits of the start address, a space, the bytes as
upper-case digit pairs; written when the flash delay ends, before the report.

Runs until SIGINT or SIGTERM (on Windows: Ctrl-C, Ctrl-Break or closing the console).)";

// The serial counterpart of kFaultHelp. The same fault word can mean different bytes on each
// transport: nak:E is a datagram with E at byte 5 on UDP, but the two bytes 0x15 and E on a line.
// That is why each subcommand has a text of its own, to be changed together with the other where a
// rule holds for both.
constexpr const char* kSerialHelp = R"(Faults (--fault WHERE:KIND[:ARG], as often as needed):
  WHERE  test        the bootloader's hook (a serial line has no "TEST")
         erase       the reply to the header record (record #0)
         record      the reply to every record after the header
         N           the reply to record #N only (numbered as the program numbers
                     records: the header #0, the first record after it #1)
         flash       the report sent on its own after flashing
  KIND   nak[:L]          0x15 and the letter L; without L, 0x15 alone (a NAK whose
                          letter never comes); the record is refused
         unknown-letter   0x15 'X'; the record is refused
         bad-status[:HH]  the one byte HH (hexadecimal, default 07), neither ACK nor
                          NAK; the record is refused
         silence          nothing (the record is still taken); at test: no hook
         late:MS          the reply MS milliseconds late (flash: after the flash delay;
                          test: the first hook MS milliseconds after the start)
         noise[:HEX]      the bytes HEX (1 to 64 digit pairs, none 07; default F000FF)
                          instead: at test, line noise in place of every hook
         vanish           the module goes away instead of replying: the line is closed
                          (the program's reads end at once and its port no longer
                          opens); the record is not taken; at test: at the first hook
         hook-first[:N]   N hook bytes 0x07 (default 1, at most 100000), one
                          --hook-interval apart, then the reply at once after the last
                          (a hook still in flight); with silence, only the hooks; not
                          at test
  other-port, other-address, oversized and empty need UDP and are refused here.
  At test, the hook's fault replaces every hook: nak, unknown-letter, bad-status and
  noise are sent in place of each BEL.
  Examples: --fault test:noise  --fault 3:nak  --fault 5:vanish  --fault flash:nak:F

Line: the bootloader sends its hook 0x07 at the start and every --hook-interval ms
until it reads 0x06 outside a frame (a frame start 0x02 also ends the hook). A frame is
0x02, the record's text, 0x03; once the whole frame has been read it is answered with
0x06, or 0x15 and the reason letter. Records are judged as on UDP: S0 erases the
buffer and opens it, S3 is stored ('A' when outside the flash window), S5 must equal
the S3 records since the header or the last S5 ('C'), S7 needs an S5 first and no
uncounted S3 since ('C'); then the module flashes and, after --flash-delay, sends one
0x06 on its own. Bad records (and "TEST") get 'F'; S3/S5/S7 while the buffer is not
open (no header yet, or after the S7) get 'W'. Bytes outside a frame are ignored.

With --line-rate, each byte takes 10 bit times each way, as on a real line: a frame is
answered no sooner than its bytes' time after its first byte came, and every write
(reply, flash report, hook) goes out its own bytes' time after it fell due or after the
module's previous write left the line, whichever is later.

The line is a pseudo-terminal: the program opens the slave printed at the start (or
--link). Bytes the module sends while the port is closed wait in the line, and the
program's next open discards them; so the flash delay must be longer than the time
the program takes to reopen the port after the S7's reply.

Image file (--image): as for udp; written when the flash delay ends, before the
report.

Runs until SIGINT or SIGTERM; the link is removed at the end.)";

// Leaves the running and stopping to RunUntilStopped and supplies only the wording of the line
// that says where the module listens.
int RunUdp(UdpModuleConfig config) {
    // The port is asked of the module and not taken from the configuration: with --port 0 the
    // configuration still says 0, while GetPort gives the port the system chose. GetPort is 0
    // before the first Start, so the text is right only for a module that has been started.
    return RunUntilStopped<UdpModule>(std::move(config), [](const UdpModule& module) {
        return "listening on " + module.GetAddress() + ":" + std::to_string(module.GetPort()) +
               " (UDP)";
    });
}

// The options both transports share, bound to one set of values (one subcommand runs).
struct ModuleOptions {
    // Filled directly by the parser except for its faults, which Run appends from faultTexts after
    // parsing.
    ModuleConfig module;
    std::string imagePath;
    // The --fault arguments as typed. Each is parsed twice: by the option's check, for its error
    // text, and again in Run, for its value.
    std::vector<std::string> faultTexts;
};

// Run calls this once for udp and once for serial with the same `options`. The parser keeps
// references to its fields and writes to them during app.parse, so `options` must live at least
// that long. The transport changes nothing but the faults that are accepted.
void AddModuleOptions(CLI::App* command, ModuleOptions& options, Transport transport) {
    command
        ->add_option("--flash-base", options.module.flashBase,
                     "First address of the flash window (0x... for hexadecimal)")
        ->type_name("ADDR")
        ->capture_default_str();
    // The upper limit is 2^32, one more than 32 bits can hold, hence the 64-bit bounds. This check
    // sees the size alone; whether base and size together stay inside the address space is tested
    // in Run, once both are known.
    command
        ->add_option("--flash-size", options.module.flashSize,
                     "Size of the flash window in bytes, 1 to 0x100000000 "
                     "(default: the whole 32-bit space)")
        ->type_name("BYTES")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{0x100000000}).description(""));
    command
        ->add_option("--flash-delay", options.module.flashDelayMs,
                     "Milliseconds from the ACK of the S7 to the flash report")
        ->type_name("MS")
        ->capture_default_str();
    command
        ->add_option("--image", options.imagePath,
                     "Write the received image to this file when flashing (format below)")
        ->type_name("FILE");
    // The text the check returns is the reason for refusing the argument. It refuses in two ways:
    // 3:bogus fails in ParseFault, while 3:oversized is well formed but still refused on the
    // serial line, which cannot carry it out. The transport is captured by value because the check
    // runs during app.parse, long after this function has returned.
    command
        ->add_option("--fault", options.faultTexts,
                     "Inject a fault, WHERE:KIND[:ARG] (below); may be repeated")
        ->type_name("SPEC")
        ->check([transport](const std::string& text) {
            std::string error;
            const std::optional<Fault> fault = ParseFault(text, error);
            return fault ? FaultUnsupportedReason(*fault, transport) : error;
        });
}

// The image a complete upload of the firmware file leaves in the module, as --image writes
// it: a reference to compare the module's image with.
int PrintImage(const std::string& path) {
    // The records are string views, which own no characters. The text is declared before them and
    // left unchanged, so it outlives every use of them below.
    std::string text;
    quelvar::UploadRecords records;
    // The list is built only if the file could be read. Both failures give the same message on
    // stderr and leave stdout empty, so a redirected image is never mixed with an error text.
    if (!quelvar::ReadFirmwareFile(path, text) || !quelvar::BuildRecordList(text, records)) {
        std::fprintf(stderr, "quelvar-module-sim: %s is not a valid firmware file\n", path.c_str());
        return kExitFailure;
    }
    // ToText also writes the --image file, so the two outputs have one format and can be compared
    // directly.
    const std::string image =
        ModuleImage::OfRecords(std::span<const std::string_view>(records.begin(), records.end()))
            .ToText();
    std::fwrite(image.data(), 1, image.size(), stdout);
    // stdout may be buffered, and an error such as a full disk can first show when the buffer is
    // written out, so the exit code waits for the flush.
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

// Describes the command line to the parser, lets it fill the local variables, checks what depends
// on more than one option, and then runs the one subcommand given. A command line that is refused
// ends with kExitUsage before any module is created.
int Run(int argc, char** argv) {
    CLI::App app{"Quelvar substitute module: behaves as the module the loader relies on"};
    app.name("quelvar-module-sim");
    app.set_version_flag("--version", std::string("quelvar-module-sim ") + quelvar::kVersion);
    // Exactly one subcommand must be given. This is what lets udp and serial share one
    // ModuleOptions without overwriting each other's values.
    app.require_subcommand(1);

    // This and the other variables bound to options below are held by reference in the parser, so
    // they must stay in scope until app.parse has returned.
    ModuleOptions options;

    UdpModuleConfig config;
    config.address = "0.0.0.0";
    config.port = 11;

    CLI::App* udp = app.add_subcommand("udp", "Serve the module's datagram protocol on UDP");
    udp->footer(kFaultHelp);
    udp->add_option("--address", config.address,
                    "Local IPv4 address to listen on (0.0.0.0: every interface)")
        ->type_name("ADDR")
        ->capture_default_str();
    udp->add_option("--port", config.port, "UDP port to listen on (0: any free port)")
        ->type_name("PORT")
        ->capture_default_str();
    udp->add_option("--report-port", config.reportPort,
                    "Port the flash report is sent to (0: the port the S7 came from)")
        ->type_name("PORT")
        ->capture_default_str();
    AddModuleOptions(udp, options, Transport::Udp);
    udp->add_option("--other-address", config.otherAddress,
                    "Source address of other-address replies")
        ->type_name("ADDR")
        ->capture_default_str();
    udp->add_option("--other-port", config.otherPort,
                    "Source port of other-port replies (0: any free port)")
        ->type_name("PORT")
        ->capture_default_str();
    // The longest ordinary reply, 10 bytes, stays below the 11 at which the oversized fault
    // begins.
    udp->add_option("--reply-length", config.replyLength,
                    "Length of the ACK and NAK datagrams, 6 to 10 bytes")
        ->type_name("BYTES")
        ->check(CLI::Range(6, 10).description(""))
        ->capture_default_str();

    SerialModuleConfig serialConfig;
    CLI::App* serial = app.add_subcommand(
        "serial", "Serve the module's serial bootloader on a pseudo-terminal (115200 8N1)");
    serial->footer(kSerialHelp);
    serial
        ->add_option("--link", serialConfig.linkPath,
                     "Also make this symbolic link to the slave (a symbolic link already "
                     "there is replaced; removed at the end)")
        ->type_name("PATH");
    // From 1 ms to one hour (3600 * 1000 ms); an interval of 0 is refused.
    serial
        ->add_option("--hook-interval", serialConfig.hookIntervalMs,
                     "Milliseconds between two hooks (0x07) until one is answered")
        ->type_name("MS")
        ->check(CLI::Range(1u, 3600000u).description(""))
        ->capture_default_str();
    // For example, at 115200 a byte takes 10 / 115200 s, about 87 microseconds, so a frame of 46
    // bytes is answered about 4 ms after its first byte at the earliest.
    serial
        ->add_option("--line-rate", serialConfig.lineRateBaud,
                     "Behave as if the line ran at BAUD bit/s, 10 bits a byte: a frame is "
                     "taken, and each reply, report or hook goes out, only once its bytes "
                     "would have crossed such a line (0: as fast as the pseudo-terminal)")
        ->type_name("BAUD")
        ->check(CLI::Range(0u, 100000000u).description(""))
        ->capture_default_str();
    // Binds the serial options to the variables udp already uses; Transport::Serial makes --fault
    // refuse the kinds that need UDP.
    AddModuleOptions(serial, options, Transport::Serial);

    std::string firmwarePath;
    CLI::App* image = app.add_subcommand(
        "image", "Print the image that a complete upload of FILE leaves in the module, in the "
                 "format of --image");
    // A name without dashes makes this a positional argument. It is required only when the image
    // subcommand is the one in use.
    image->add_option("FILE", firmwarePath, "The S-record firmware file")->required();

    // CLI::Success derives from CLI::ParseError, so its handler must stand first; in the other
    // order --help and --version would end with the usage error code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints. CLI11's own code, which differs by kind of error, is
        // dropped in favour of the single kExitUsage.
        app.exit(e);
        return kExitUsage;
    }

    // The sum is the first address after the window, so 0x100000000 itself is allowed: base
    // 0x08000000 with size 0xF8000000 ends exactly at 0xFFFFFFFF. With the default size, the whole
    // 32-bit space, a base above 0 is refused until --flash-size is lowered too.
    if (options.module.flashBase + options.module.flashSize > 0x100000000) {
        std::fputs("quelvar-module-sim: the flash window ends beyond 0xFFFFFFFF\n", stderr);
        return kExitUsage;
    }
    // Dereferencing without a test relies on the check in AddModuleOptions: a text that ParseFault
    // refuses has already ended the run in the handler above.
    for (const std::string& text : options.faultTexts) {
        std::string error;
        options.module.faults.push_back(*ParseFault(text, error)); // checked while parsing
    }
    // options.module is copied here, so this must stay after the loop that adds the faults; one
    // added later would not reach the module.
    if (udp->parsed()) {
        config.module = options.module;
        config.imagePath = options.imagePath;
        return RunUdp(std::move(config));
    }
    // Takes nothing from `options`: this subcommand offers neither a flash window nor faults, so
    // the image holds what the records alone give.
    if (image->parsed())
        return PrintImage(firmwarePath);
    if (serial->parsed()) {
        serialConfig.module = options.module;
        serialConfig.imagePath = options.imagePath;
        return RunSerial(std::move(serialConfig));
    }
    // Not reached while require_subcommand(1) holds and each subcommand has its branch above; a
    // new subcommand without a branch would end here.
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}

// quelvar-module-sim: the substitute module, for tests and demonstrations.

#include "module-sim/Fault.h"
#include "module-sim/UdpModule.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <quelvar/Version.h>
#include <string>
#include <vector>

namespace {

using namespace quelvar::modulesim;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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

Runs until SIGINT or SIGTERM.)";

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int RunUdp(UdpModuleConfig config) {
    // The signals are taken by sigwait below; the module's thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    config.onEvent = PrintLine;
    const ModuleConfig behaviour = config.module;
    UdpModule module(std::move(config));
    std::string error;
    if (!module.Start(error)) {
        std::fprintf(stderr, "quelvar-module-sim: %s\n", error.c_str());
        return kExitFailure;
    }

    char window[96];
    std::snprintf(window, sizeof window, "flash window 0x%08llX..0x%08llX, flash delay %u ms",
                  static_cast<unsigned long long>(behaviour.flashBase),
                  static_cast<unsigned long long>(behaviour.flashBase + behaviour.flashSize - 1),
                  behaviour.flashDelayMs);
    PrintLine("quelvar-module-sim: listening on " + module.GetAddress() + ":" +
              std::to_string(module.GetPort()) + " (UDP), " + window);
    for (const Fault& fault : behaviour.faults)
        PrintLine("fault " + FaultText(fault));

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    module.Stop();
    PrintLine("quelvar-module-sim: stopped");
    return 0;
}

int Run(int argc, char** argv) {
    CLI::App app{"Quelvar substitute module: behaves as the module the loader relies on"};
    app.name("quelvar-module-sim");
    app.set_version_flag("--version", std::string("quelvar-module-sim ") + quelvar::kVersion);
    app.require_subcommand(1);

    UdpModuleConfig config;
    config.address = "0.0.0.0";
    config.port = 11;
    std::vector<std::string> faultTexts;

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
    udp->add_option("--flash-base", config.module.flashBase,
                    "First address of the flash window (0x... for hexadecimal)")
        ->type_name("ADDR")
        ->capture_default_str();
    udp->add_option("--flash-size", config.module.flashSize,
                    "Size of the flash window in bytes, 1 to 0x100000000 "
                    "(default: the whole 32-bit space)")
        ->type_name("BYTES")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{0x100000000}).description(""));
    udp->add_option("--flash-delay", config.module.flashDelayMs,
                    "Milliseconds from the ACK of the S7 to the flash report")
        ->type_name("MS")
        ->capture_default_str();
    udp->add_option("--image", config.imagePath,
                    "Write the received image to this file when flashing (format below)")
        ->type_name("FILE");
    udp->add_option("--fault", faultTexts,
                    "Inject a fault, WHERE:KIND[:ARG] (below); may be repeated")
        ->type_name("SPEC")
        ->check([](const std::string& text) {
            std::string error;
            return ParseFault(text, error) ? std::string() : error;
        });
    udp->add_option("--other-address", config.otherAddress,
                    "Source address of other-address replies")
        ->type_name("ADDR")
        ->capture_default_str();
    udp->add_option("--other-port", config.otherPort,
                    "Source port of other-port replies (0: any free port)")
        ->type_name("PORT")
        ->capture_default_str();
    udp->add_option("--reply-length", config.replyLength,
                    "Length of the ACK and NAK datagrams, 6 to 10 bytes")
        ->type_name("BYTES")
        ->check(CLI::Range(6, 10).description(""))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (config.module.flashBase + config.module.flashSize > 0x100000000) {
        std::fputs("quelvar-module-sim: the flash window ends beyond 0xFFFFFFFF\n", stderr);
        return kExitUsage;
    }
    for (const std::string& text : faultTexts) {
        std::string error;
        config.module.faults.push_back(*ParseFault(text, error)); // checked while parsing
    }
    if (udp->parsed())
        return RunUdp(std::move(config));
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}

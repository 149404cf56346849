// The reference of bench/compare-upload: the records of a firmware file sent with the bare
// link commands (header, then every record, each acknowledged), without an upload run, its
// host or its log. Prints the time and the records per second.
//
//   bench_bare_send udp MODULE_PORT LOCAL_PORT FILE
//   bench_bare_send serial DEVICE FILE

#include "firmware/FirmwareFile.h"
#include "firmware/RecordList.h"
#include "netlink/NetworkCommands.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/SerialBootloader.h"

#include <chrono>
#include <cstdio>
#include <stdlib.h>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: bench_bare_send udp MODULE_PORT LOCAL_PORT FILE\n"
                         "       bench_bare_send serial DEVICE FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace quelvar;
    const std::string link = argc > 1 ? argv[1] : "";
    if (!((link == "udp" && argc == 5) || (link == "serial" && argc == 4)))
        return Usage();
    const std::string path = argv[argc - 1];

    std::string text;
    UploadRecords records;
    if (!ReadFirmwareFile(path, text) || !BuildRecordList(text, records)) {
        std::fprintf(stderr, "%s is not a valid firmware file\n", path.c_str());
        return 1;
    }

    // The header with the erase's time-out, then every record, each acknowledged before
    // the next.
    std::size_t sent = 0;
    ModuleReply reply = REPLY_ACK;
    const auto start = std::chrono::steady_clock::now();
    if (link == "udp") {
        NetworkSettings settings;
        settings.remotePort = static_cast<std::uint16_t>(std::stoi(argv[2]));
        settings.localPort = static_cast<std::uint16_t>(std::stoi(argv[3]));
        for (; sent < records.GetSize() && reply == REPLY_ACK; ++sent)
            reply = SendRecord(records[sent], "127.0.0.1", settings,
                               sent == 0 ? settings.eraseTimeoutMs : settings.recordTimeoutMs);
    } else {
        SerialSettings settings;
        settings.resolveComPort = [device = std::string(argv[2])](int) { return device; };
        // One run: the port is resolved and claimed at its first open only.
        ComPortRun run(settings.resolveComPort);
        for (; sent < records.GetSize() && reply == REPLY_ACK; ++sent)
            reply =
                SerialSendRecord(run, 0, records[sent],
                                 sent == 0 ? settings.eraseTimeoutMs : settings.recordTimeoutMs);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (reply != REPLY_ACK) {
        std::fprintf(stderr, "record #%zu refused: reply %d\n", sent - 1, reply);
        return 1;
    }
    std::printf("%zu records in %.3f s: %.0f records/s\n", records.GetSize(), seconds,
                static_cast<double>(records.GetSize()) / seconds);
    return 0;
}

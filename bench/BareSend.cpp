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

struct NoProgress final : quelvar::IUploadProgress {
    void SetProgressRange(std::size_t) override {}
    void SetProgressPos(std::size_t) override {}
};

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

    NoProgress progress;
    std::size_t failed = 0;
    ModuleReply reply = REPLY_NONE;
    const auto start = std::chrono::steady_clock::now();
    if (link == "udp") {
        NetworkSettings settings;
        settings.remotePort = static_cast<std::uint16_t>(std::stoi(argv[2]));
        settings.localPort = static_cast<std::uint16_t>(std::stoi(argv[3]));
        reply = SendRecord(records[0], "127.0.0.1", settings, settings.eraseTimeoutMs);
        records.RemoveAt(0);
        if (reply == REPLY_ACK)
            reply = SendFirmware(records, "127.0.0.1", settings, progress, failed);
    } else {
        SerialSettings settings;
        settings.resolveComPort = [device = std::string(argv[2])](int) { return device; };
        // One run: the port is resolved and claimed at its first open only.
        const ComPortRun run(settings.resolveComPort);
        reply = SerialSendRecord(0, records[0], settings.eraseTimeoutMs);
        records.RemoveAt(0);
        if (reply == REPLY_ACK)
            reply = SerialSendFirmware(records, 0, settings, progress, failed);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (reply != REPLY_ACK) {
        std::fprintf(stderr, "record #%zu refused: reply %d\n", failed + 1, reply);
        return 1;
    }
    std::printf("%zu records in %.3f s: %.0f records/s\n", records.GetSize() + 1, seconds,
                static_cast<double>(records.GetSize() + 1) / seconds);
    return 0;
}

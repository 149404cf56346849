#pragma once

#include "cli/ConsoleHostBase.h"
#include "cli/ModuleAddress.h"
#include "firmware/LocalCheck.h"
#include "netlink/NetworkSettings.h"
#include "netlink/SocketLayer.h"
#include "seriallink/SerialSettings.h"
#include "upload/UploadHost.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::cli {

struct UploadOptions {
    std::string path;
    UploadLink link = UploadLink::Serial; // Network when --ip is given
    std::string address;                  // --ip, as GetModuleAddress gives it
    int comNumber = 0;                    // --com: 1 for COM1; 0 when not given
    std::string device;                   // --device
    bool json = false;
    NetworkSettings network; // ports and time-outs: defaults unless a test changes them
    SerialSettings serial;
    FirmwareReadOptions reading; // --base and --entry
};

// What the run of `options` reads from its host: the file, the module's address or COM port.
UploadTarget RunTargetOf(const UploadOptions& options);

// The serial settings of the run of `options`: a --device stands in for its COM port, as a
// pinned port does.
SerialSettings SerialSettingsOf(const UploadOptions& options);

// Says on `err` that no network upload is possible, when `socketLayerUsable` finds no socket
// layer; true when it is usable.
bool CheckSocketLayer(std::FILE* err, const std::function<bool()>& socketLayerUsable);

// The line after a run's own texts: what lies behind a failure, or what a cancellation left
// the module doing; empty when there is nothing to add.
std::string HintFor(const std::optional<UploadOutcome>& outcome);

// Runs one upload on this thread and reports it on `out` (and the progress bar and any
// hint on `err`). Returns the process exit code. A network upload first asks
// `socketLayerUsable`: without the system's sockets it says so on `err` and fails.
int RunUploadCommand(const UploadOptions& options, std::FILE* out, std::FILE* err,
                     const std::function<bool()>& socketLayerUsable = SocketLayerUsable);

} // namespace quelvar::cli

#pragma once

#include "firmware/LocalCheckFault.h"
#include "link/LinkCause.h"
#include "link/ModuleReply.h"
#include "upload/UploadHost.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quelvar {

// How a run ended, in parts a front end can act on: its hints, its exit code, a result
// that scripts read. The run's own texts report the same outcome to the user.
struct UploadOutcome {
    bool succeeded = false;
    UploadLink link = UploadLink::Network;

    // The step that failed; none after a success.
    std::optional<UploadStep> failedStep;
    // The link's result at that step; none where the step did not ask the link (a
    // broadcast address refused, the local check).
    std::optional<ModuleReply> reply;
    // What lies behind a result that did not come from the module.
    LinkCause cause;
    // The local check's result when it failed, and why.
    std::optional<LocalCheckOutcome> fileCheck;
    LocalCheckFault fileFault;

    // What the run worked with.
    std::string path;
    std::string address;          // network
    std::uint16_t localPort = 0;  // network
    std::uint16_t remotePort = 0; // network
    int comPortIndex = 0;         // serial: 0 for COM1
    unsigned timeoutMs = 0;       // the failed step's time-out, where it has one
};

} // namespace quelvar

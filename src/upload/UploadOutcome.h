#pragma once

#include "firmware/LocalCheckFault.h"
#include "link/LinkCause.h"
#include "link/LinkFacts.h"
#include "link/ModuleReply.h"
#include "upload/UploadHost.h"

#include <optional>
#include <string>

namespace quelvar {

// How a run ended, in parts a front end can act on: its hints, its exit code, a result
// that scripts read. The run's own texts report the same outcome to the user.
// What the link worked with (the address, ports, time-out) comes with it, as LinkFacts.
struct UploadOutcome : LinkFacts {
    bool succeeded = false;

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

    // The firmware file the run read.
    std::string path;
};

} // namespace quelvar

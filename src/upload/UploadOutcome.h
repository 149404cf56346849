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

    // The step that failed; none after a success, and after a cancelled run.
    std::optional<UploadStep> failedStep;
    // The step a cancellation request stopped the run at: before its exchange with the
    // module, or during its wait for the module. None when nobody asked to cancel.
    std::optional<UploadStep> cancelledStep;
    // The end record has gone out to the module (whether or not it was acknowledged): the
    // module flashes its buffer only once it has that record, so a run cancelled before
    // left it unflashed, and one cancelled after may have left it flashing.
    bool endRecordSent = false;
    // The link's result at that step; none where the step did not ask the link (a
    // broadcast address refused, the local check).
    std::optional<ModuleReply> reply;
    // What lies behind a result that did not come from the module.
    LinkCause cause;
    // The local check's result when it failed, and why.
    std::optional<LocalCheckOutcome> fileCheck;
    LocalCheckFault fileFault;
    // What the local check found the firmware file to be, once it has read its start.
    std::optional<FirmwareFormat> format;

    // The firmware file the run read.
    std::string path;
};

} // namespace quelvar

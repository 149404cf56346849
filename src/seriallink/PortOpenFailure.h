#pragma once

#include "link/LinkCause.h"
#include "seriallink/PortHolder.h"

#include <optional>
#include <string>

namespace quelvar {

// Why a COM port could not be opened, for hints beyond the run's own texts.
struct PortOpenFailure {
    int error = 0;      // the system's error number (on POSIX: EBUSY when another program
                        // holds the port, ENOENT when the name stands for no device, ENODEV
                        // when the device of the run has gone); 0 after an open that
                        // succeeded
    std::string device; // the device the COM name stood for; empty when none
    std::optional<PortHolder> holder = {}; // who holds it, where that can be seen
    // What the error means for this open where the error alone does not tell it (Windows
    // refuses a port that another program holds as "access denied"); None: what the
    // system's error means anywhere.
    CauseKind kind = CauseKind::None;
};

// The failure as the cause of a run's failed step.
LinkCause OpenFailureCause(const PortOpenFailure& failure);

} // namespace quelvar

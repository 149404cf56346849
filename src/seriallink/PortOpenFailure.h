#pragma once

#include "link/LinkCause.h"
#include "seriallink/PortHolder.h"

#include <optional>
#include <string>

namespace quelvar {

// Why a COM port could not be opened, for hints beyond the run's own texts.
struct PortOpenFailure {
    int error = 0;      // errno: EBUSY when another program holds the port, ENOENT when the
                        // name stands for no device, ENODEV when the device of the run
                        // has gone; 0 after an open that succeeded
    std::string device; // the device the COM name stood for; empty when none
    std::optional<PortHolder> holder; // who holds it, where that can be seen
};

// The failure as the cause of a run's failed step.
LinkCause OpenFailureCause(const PortOpenFailure& failure);

} // namespace quelvar

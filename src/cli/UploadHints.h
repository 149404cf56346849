#pragma once

#include "seriallink/PortOpenFailure.h"

#include <cstdint>
#include <string>

namespace quelvar::cli {

// One line for standard error on why COM<portIndex + 1> could not be opened, from the
// failure of the open (its errno, the device, who holds it), with what usually helps.
std::string PortOpenHint(int portIndex, const PortOpenFailure& failure);

// After a run that reported "Socket error": tries to bind the local UDP port itself and,
// when that fails for a reason the user can act on (a privileged port, a port another
// program holds), returns one line saying so; empty otherwise.
std::string SocketErrorHint(std::uint16_t localPort);

} // namespace quelvar::cli

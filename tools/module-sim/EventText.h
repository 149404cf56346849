#pragma once

#include "module-sim/ModuleBehaviour.h"

#include <string>
#include <string_view>

// The texts of the lines a running module prints, the same on every transport.
namespace quelvar::modulesim {

// The bytes with everything outside printable ASCII written as \xHH.
std::string Printable(std::string_view bytes);

// "ACK", "NAK 'F'", "NAK without reason letter", "noise F0 00 FF", ...
std::string AnswerText(const Answer& answer);

// "link test", "header (record #0)", "record #3".
std::string RequestName(const Decision& decision);

} // namespace quelvar::modulesim

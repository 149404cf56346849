#pragma once

#include <string>

namespace quelvar {

// The parts of the failure hints that differ between operating systems: what the user does
// about rights and about other programs. One implementation per system.

// After "COM3 (device) cannot be opened: reason; ": how this user gets access to a port.
std::string SerialAccessAdvice();

// After "...; ": that another program, not named, holds the port, and what to do.
std::string HeldPortAdvice();

// After "binding UDP port 11 is not permitted (reason)": why, and what to do.
std::string BindRefusedAdvice();

} // namespace quelvar

#include "upload/PlatformAdvice.h"

namespace quelvar {

std::string SerialAccessAdvice() {
    return "Windows refused this user access to the port: check the port's driver and that no "
           "service has taken it";
}

// Windows does not tell who holds a port; these are the programs that usually do.
std::string HeldPortAdvice() {
    return "another program holds the port (a terminal program, another loader, or a "
           "modem or sync tool): close it and try again";
}

// Any user may bind port 11 on Windows: a refusal means the port is taken for one program
// alone, or a policy forbids it.
std::string BindRefusedAdvice() {
    return ": another program may hold the port for itself, or a security policy forbids it";
}

} // namespace quelvar

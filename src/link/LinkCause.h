#pragma once

#include <optional>
#include <string>

namespace quelvar {

// What lies behind an exchange that got no usable reply, in the few kinds a user can act
// on. The module's own answers (ACK, NAK and its reasons) have no cause.
enum class CauseKind {
    None,
    TimedOut,     // nothing came, or nothing could leave, within the time-out
    Refused,      // the module's address answered that nothing listens on the port
    PortInUse,    // another program holds the local UDP port or the serial device
    NoPermission, // the system refused this user: a privileged port, a device without access
    NoDevice,     // the COM name stands for no device, or the device is not there
    DeviceGone,   // the device went away during the exchange (unplugged, line hung up)
    BadAddress,   // the address cannot be a module's
    Unexpected,   // the module sent a byte that has no place there
    SystemError,  // another refusal of the system: see the errno
};

// "timed out", "refused", "port in use", ... as scripts read it.
const char* CauseKindName(CauseKind kind);

// Kept where a failure happens and carried with the reply up to the run's outcome.
struct LinkCause {
    CauseKind kind = CauseKind::None;
    int error = 0;             // the system's error number; 0 when there is none (a time-out)
    std::string call = {};     // the system call that failed: "bind", "connect", "read", ...
    std::string device = {};   // serial: the device the COM name stood for; empty when none
    std::string holder = {};   // PortInUse: the program that holds it, in words; empty if unknown
    std::string lockFile = {}; // PortInUse: a lock file that marks the port but names no process
    std::optional<unsigned char> byte = {}; // Unexpected: what came instead
};

// The cause of a failed system call, by the system's error number (see SystemError.h).
LinkCause SystemCause(int error, std::string call);

inline LinkCause TimedOutCause(std::string call) {
    return {.kind = CauseKind::TimedOut, .call = std::move(call)};
}

// Writes `cause` where a caller asked for it; a null `to` means nobody did.
inline void SetCause(LinkCause* to, LinkCause cause) {
    if (to != nullptr)
        *to = std::move(cause);
}

} // namespace quelvar

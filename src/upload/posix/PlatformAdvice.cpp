/*
 * Supplies this platform's advice texts for serial port access, a held port and a refused bind.
 */
#include "upload/PlatformAdvice.h"

#include <climits>
#include <unistd.h>

namespace quelvar {

namespace {

// The program the user runs, for a command that gives it a capability.
std::string ThisProgram() {
    char path[PATH_MAX];
    // readlink adds no terminating zero and returns the length, or -1 on failure, so the string is
    // built from that count. When it fails, the bare program name stands in the setcap command.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "quelvar";
}

} // namespace

std::string SerialAccessAdvice() {
    return "opening a serial port needs read and write access to it: add the user to the "
           "dialout group (sudo usermod -aG dialout $USER, then log in again)";
}

std::string HeldPortAdvice() {
    return "another program holds the port: close it and try again";
}

std::string BindRefusedAdvice() {
    return ": a privileged port needs root or the cap_net_bind_service capability: "
           "sudo setcap cap_net_bind_service=+ep " +
           ThisProgram() + " (see the manual page quelvar-cli(1) or quelvar(1))";
}

} // namespace quelvar

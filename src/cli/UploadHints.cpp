/*
 * Turns a failed port open or a socket error into one line of advice. PortOpenHint works from the
 * errno it is handed. SocketErrorHint gets only a port number, so it repeats the bind on a probe
 * socket and judges by the errno of that.
 */
#include "cli/UploadHints.h"

#include "posix/UniqueFd.h"
#include "seriallink/ComPortNames.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quelvar::cli {

namespace {

// The bind's errno, 0 when the port can be bound now.
int BindError(std::uint16_t port) {
    const UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe.IsValid())
        return errno;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding every local address also collides with a socket that is bound to just one of them.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    // The value is worked out before `probe` is destroyed, so closing the socket cannot change the
    // errno returned.
    return ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
               ? 0
               : errno;
}

std::string ThisProgram() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating null, so the returned length sets the end of the string. The
    // full path lets the setcap command in the hint be run from any directory; the bare name is
    // the fallback.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "quelvar-cli";
}

} // namespace

std::string PortOpenHint(int portIndex, const PortOpenFailure& failure) {
    const std::string name = ComPortName(portIndex);
    const std::string reason = std::strerror(failure.error);
    if (failure.device.empty())
        return "quelvar-cli: no serial device stands for " + name + " (" + reason +
               "); see quelvar-cli ports, or give the device with --device";
    std::string hint =
        "quelvar-cli: " + name + " (" + failure.device + ") cannot be opened: " + reason;
    // An errno without a case of its own leaves the hint at the system's reason.
    switch (failure.error) {
    case EACCES:
    case EPERM:
        hint += "; opening a serial port needs read and write access to it: add the user to "
                "the dialout group (sudo usermod -aG dialout $USER, then log in again)";
        break;
    case EBUSY:
        // The holder may be unknown, known only by a lock file without a process (pid 0), or known
        // well enough to describe.
        if (!failure.holder)
            hint += "; another program holds the port: close it and try again";
        else if (failure.holder->pid == 0)
            hint += "; the lock file " + failure.holder->lockFile +
                    " marks the port in use but names no process: remove it if no program "
                    "uses the port";
        else
            hint += "; another program holds the port: " + DescribeHolder(*failure.holder) +
                    ": close it and try again";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        hint += "; the device is not there: is it plugged in? (see quelvar-cli ports)";
        break;
    default:
        break;
    }
    return hint;
}

std::string SocketErrorHint(std::uint16_t localPort) {
    // Shows the port as it is now: if its holder has ended since the run, the bind succeeds, the
    // error is 0 and the hint stays empty.
    const int error = BindError(localPort);
    const std::string port = "UDP port " + std::to_string(localPort);
    switch (error) {
    case EACCES:
    case EPERM:
        return "quelvar-cli: binding " + port + " is not permitted (" + std::strerror(error) +
               "): a privileged port needs root or the cap_net_bind_service capability: sudo "
               "setcap cap_net_bind_service=+ep " +
               ThisProgram() + " (README: \"Port 11 without root\")";
    case EADDRINUSE:
        return "quelvar-cli: " + port + " is held by another program (" + std::strerror(error) +
               ")";
    default:
        return {};
    }
}

} // namespace quelvar::cli

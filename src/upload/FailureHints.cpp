/*
 * Turns the outcome of an upload run into one line of advice for the log, or into an empty string
 * when there is nothing to add. FailureHint sorts the outcome first: success, a fault of the local
 * file check, no reply, then the link used. SerialHint and NetworkHint choose the wording by the
 * kind of cause, and SerialHint leaves failures to open the port to PortOpenHint. The functions
 * keep no state and only read the outcome, so the caller must have filled in the fields its cause
 * needs.
 */
#include "upload/FailureHints.h"

#include "platform/SystemError.h"
#include "seriallink/ComPortNames.h"
#include "upload/PlatformAdvice.h"

#include <cstdio>

namespace quelvar {

namespace {

std::string Milliseconds(unsigned ms) {
    return std::to_string(ms) + " ms";
}

// "COM3 (/dev/ttyUSB0)"; just "COM3" when it stood for no device, or for the device of
// that name itself (Windows' \\.\COM3).
std::string PortAndDevice(const UploadOutcome& outcome) {
    // For "COM3" the device \\.\COM3 equals the prefix plus the name and is left out, while
    // /dev/ttyUSB0 differs and follows in brackets.
    std::string name = ComPortName(outcome.comPortIndex);
    const std::string& device = outcome.cause.device;
    if (!device.empty() && device != R"(\\.\)" + name)
        name += " (" + device + ")";
    return name;
}

std::string PortOpenHint(const UploadOutcome& outcome, const HintAdvice& advice) {
    const LinkCause& cause = outcome.cause;
    const std::string name = ComPortName(outcome.comPortIndex);
    const std::string reason = ErrorText(cause.error);
    // Without a device there is nothing to unplug, unlock or permit, so this returns before the
    // kind of cause is looked at.
    if (cause.device.empty())
        return "no serial device stands for " + name + " (" + reason + "); " +
               advice.findPortDevice;
    std::string hint = PortAndDevice(outcome) + " cannot be opened: " + reason;
    switch (cause.kind) {
    case CauseKind::NoPermission:
        hint += "; " + SerialAccessAdvice();
        break;
    case CauseKind::PortInUse:
        // The lock file comes first: when both it and a holder are recorded, only the lock file is
        // named. With neither, the general advice on held ports stands in.
        if (!cause.lockFile.empty())
            hint += "; the lock file " + cause.lockFile +
                    " marks the port in use but names no process: remove it if no program "
                    "uses the port";
        else if (!cause.holder.empty())
            hint +=
                "; another program holds the port: " + cause.holder + ": close it and try again";
        else
            hint += "; " + HeldPortAdvice();
        break;
    case CauseKind::NoDevice:
        hint += "; the device is not there: is it plugged in? (" + advice.findPortDevice + ")";
        break;
    default:
        break;
    }
    return hint;
}

std::string SerialHint(const UploadOutcome& outcome, const HintAdvice& advice) {
    const LinkCause& cause = outcome.cause;
    // Tested before the switch, because kinds such as PortInUse have their own advice only in
    // PortOpenHint and would end in the default text here.
    if (outcome.reply == REPLY_PORT_ERROR)
        return PortOpenHint(outcome, advice);
    const bool hookWait = outcome.failedStep == STEP_LINK;
    switch (cause.kind) {
    case CauseKind::DeviceGone:
        return PortAndDevice(outcome) + " went away during the upload (" + ErrorText(cause.error) +
               "): is the adapter still plugged in?";
    case CauseKind::TimedOut:
        // Only a time-out in the link step means that the bootloader was never heard. In a later
        // step that advice would mislead, so no hint is given.
        if (!hookWait)
            return {};
        return "the bootloader did not announce itself on " + PortAndDevice(outcome) + " within " +
               Milliseconds(outcome.timeoutMs) +
               ": reset the module into its bootloader while the upload waits for it";
    case CauseKind::Unexpected: {
        char byte[8];
        // Two hex digits with a leading zero, so 7 reads 0x07, the same form as the expected hook
        // in the text below.
        std::snprintf(byte, sizeof byte, "0x%02X", cause.byte.value_or(0));
        return PortAndDevice(outcome) + " received " + byte +
               " where the bootloader's hook (0x07) was expected: reset the module into its "
               "bootloader, and check that the line runs at 115200 bit/s 8N1";
    }
    case CauseKind::None:
        return {};
    default:
        return PortAndDevice(outcome) + ": " + cause.call + " failed: " + ErrorText(cause.error);
    }
}

std::string NetworkHint(const UploadOutcome& outcome) {
    const LinkCause& cause = outcome.cause;
    const std::string localPort = "UDP port " + std::to_string(outcome.localPort);
    const std::string modulePort = "UDP port " + std::to_string(outcome.remotePort);
    switch (cause.kind) {
    case CauseKind::NoPermission:
        // A bind concerns this computer's own port, so the hint names the local port. Other calls
        // concern the way to the module and name its address.
        if (cause.call == "bind")
            return "binding " + localPort + " is not permitted (" + ErrorText(cause.error) + ")" +
                   BindRefusedAdvice();
        // Sending to a broadcast address is refused the same way: one of a network this
        // computer does not count as its own adapter's (loopback, a second address).
        return "the system refused the " + cause.call + " to " + outcome.address + " (" +
               ErrorText(cause.error) +
               "): is it a broadcast address (enter the module's own address), or is a "
               "firewall in the way?";
    // The local port again, since it is this computer's end that is taken; a refusal, below, names
    // the module's port instead.
    case CauseKind::PortInUse:
        return localPort + " is held by another program (" + ErrorText(cause.error) +
               "): close it and try again";
    case CauseKind::BadAddress:
        return outcome.address + " is not the address of a module: enter the module's own IP "
                                 "address";
    case CauseKind::Refused:
        return outcome.address + " (or a firewall on the way) answered that nothing listens on " +
               modulePort + " (" + ErrorText(cause.error) +
               "): is it the module's address, and is the module on?";
    case CauseKind::TimedOut:
        // As on the serial link, silence is explained only in the link step; a later time-out
        // returns an empty hint.
        if (outcome.failedStep != STEP_LINK)
            return {};
        return "no reply from " + outcome.address + " on " + modulePort + " within " +
               Milliseconds(outcome.timeoutMs) +
               ": check the address, the cable, and that the module is on";
    case CauseKind::Unexpected:
        return "the reply from " + outcome.address +
               " was longer than a module's reply: is it "
               "the module's address?";
    case CauseKind::None:
        return {};
    // Kinds without advice of their own still name the failed call and the system's error text.
    default:
        return "the " + cause.call + " to " + outcome.address +
               " failed: " + ErrorText(cause.error) +
               ": check the address and this computer's network";
    }
}

} // namespace

std::string FailureHint(const UploadOutcome& outcome, const HintAdvice& advice) {
    if (outcome.succeeded)
        return {};
    // A file fault is described from the check's own result, before the reply and the link are
    // considered, so it needs neither.
    if (outcome.fileCheck)
        return DescribeLocalCheckFault(*outcome.fileCheck, outcome.fileFault);
    // The reply is optional, and SerialHint compares it with REPLY_PORT_ERROR; without one, the
    // link's cause is not explained.
    if (!outcome.reply)
        return {};
    return outcome.link == UploadLink::Serial ? SerialHint(outcome, advice) : NetworkHint(outcome);
}

} // namespace quelvar

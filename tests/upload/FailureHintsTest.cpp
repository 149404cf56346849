// The hints are worked out from the outcome alone: each row is an outcome as a run reports
// it, and the parts of the line a user needs.

#include "upload/FailureHints.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace quelvar {
namespace {

// A recognisable word in place of real advice, so that a row can check where the caller's text
// lands in the hint, as in "); ADVICE" or "(ADVICE)".
const HintAdvice kAdvice{"ADVICE"};

UploadOutcome Network(UploadStep step, std::optional<ModuleReply> reply, LinkCause cause) {
    UploadOutcome outcome;
    outcome.link = UploadLink::Network;
    outcome.failedStep = step;
    outcome.reply = reply;
    outcome.cause = std::move(cause);
    outcome.address = "10.1.2.3";
    outcome.localPort = 11;
    outcome.remotePort = 11;
    outcome.timeoutMs = 1000;
    return outcome;
}

// The port index counts from zero, so index 2 is what the hints call COM3. The 10000 ms comes back
// in the row where no hook arrives.
UploadOutcome Serial(UploadStep step, ModuleReply reply, LinkCause cause) {
    UploadOutcome outcome;
    outcome.link = UploadLink::Serial;
    outcome.failedStep = step;
    outcome.reply = reply;
    outcome.cause = std::move(cause);
    outcome.comPortIndex = 2;
    outcome.timeoutMs = 10000;
    return outcome;
}

// Adds the device path that the hints show in brackets after the COM name. A cause left without it
// stands for a COM name that resolves to no device, which gets a different hint even for the same
// ENOENT from open.
LinkCause OnDevice(LinkCause cause, std::string device = "/dev/ttyUSB0") {
    cause.device = std::move(device);
    return cause;
}

// A busy port, known either by the process that holds it or by its lock file. The rows fill in one
// and leave the other empty, since each leads to its own wording.
LinkCause Held(std::string holder, std::string lockFile) {
    LinkCause cause = OnDevice(SystemCause(EBUSY, "open"));
    cause.holder = std::move(holder);
    cause.lockFile = std::move(lockFile);
    return cause;
}

// Each row pairs an outcome with fragments of its hint instead of the full sentence, so wording
// between the fragments may change freely. System error texts come from strerror() and therefore
// follow the platform; they are copied into strings while the table is built, so a later
// strerror() call cannot alter them.
TEST(FailureHintsTest, NamesWhatLiesBehindTheFailureAndWhatHelps) {
    // The byte must appear in the hint as 0x41, next to the 0x07 that was awaited.
    LinkCause noise = OnDevice({.kind = CauseKind::Unexpected, .call = "read", .byte = 0x41});
    const struct {
        const char* name;
        UploadOutcome outcome;
        std::vector<std::string> parts; // in this order
    } rows[] = {
        {"no access to the port",
         Serial(STEP_LINK, REPLY_PORT_ERROR, OnDevice(SystemCause(EACCES, "open"))),
         {"COM3 (/dev/ttyUSB0) cannot be opened: ", std::strerror(EACCES), "dialout group"}},
        {"a holder seen by its open files",
         Serial(STEP_ERASE, REPLY_PORT_ERROR, Held("minicom (pid 12)", "")),
         {"COM3 (/dev/ttyUSB0)", std::strerror(EBUSY),
          "another program holds the port: minicom (pid 12): close it"}},
        {"a lock file that names no process",
         Serial(STEP_LINK, REPLY_PORT_ERROR, Held("", "/run/lock/LCK..ttyUSB0")),
         {"the lock file /run/lock/LCK..ttyUSB0 marks the port in use but names no process"}},
        {"a COM name that stands for no device",
         Serial(STEP_LINK, REPLY_PORT_ERROR, SystemCause(ENOENT, "open")),
         {"no serial device stands for COM3 (", std::strerror(ENOENT), "); ADVICE"}},
        {"a device that is not there",
         Serial(STEP_LINK, REPLY_PORT_ERROR, OnDevice(SystemCause(ENOENT, "open"))),
         {"COM3 (/dev/ttyUSB0) cannot be opened", "is it plugged in? (ADVICE)"}},
        {"a device unplugged during the records",
         Serial(STEP_SEND, REPLY_NONE,
                OnDevice({.kind = CauseKind::DeviceGone, .error = EIO, .call = "read"})),
         {"COM3 (/dev/ttyUSB0) went away during the upload (", std::strerror(EIO),
          "still plugged in"}},
        {"no hook",
         Serial(STEP_LINK, REPLY_NONE, OnDevice(TimedOutCause("read"))),
         {"did not announce itself on COM3 (/dev/ttyUSB0) within 10000 ms",
          "reset the module into its bootloader"}},
        {"noise instead of the hook",
         Serial(STEP_LINK, REPLY_NONE, noise),
         {"COM3 (/dev/ttyUSB0) received 0x41 where the bootloader's hook (0x07)",
          "reset the module into its bootloader", "115200 bit/s 8N1"}},
        {"port 11 without the privilege",
         Network(STEP_LINK, REPLY_SOCKET_ERROR, SystemCause(EACCES, "bind")),
         {"binding UDP port 11 is not permitted (", std::strerror(EACCES),
          "sudo setcap cap_net_bind_service=+ep /"}},
        {"port 11 held",
         Network(STEP_ERASE, REPLY_SOCKET_ERROR, SystemCause(EADDRINUSE, "bind")),
         {"UDP port 11 is held by another program (", std::strerror(EADDRINUSE)}},
        {"an address of zeroes",
         Network(STEP_LINK, REPLY_SOCKET_ERROR,
                 {.kind = CauseKind::BadAddress, .error = EINVAL, .call = "connect"}),
         {"10.1.2.3 is not the address of a module"}},
        {"nothing listens on the module's port",
         Network(STEP_LINK, REPLY_NONE, SystemCause(ECONNREFUSED, "receive")),
         {"10.1.2.3 (or a firewall on the way) answered that nothing listens on UDP port 11 (",
          std::strerror(ECONNREFUSED)}},
        {"a broadcast address the check does not know",
         Network(STEP_LINK, REPLY_SOCKET_ERROR, SystemCause(EACCES, "connect")),
         {"the system refused the connect to 10.1.2.3 (", std::strerror(EACCES),
          "is it a broadcast address (enter the module's own address)", "firewall"}},
        {"no route",
         Network(STEP_LINK, REPLY_SOCKET_ERROR, SystemCause(ENETUNREACH, "connect")),
         {"the connect to 10.1.2.3 failed: ", std::strerror(ENETUNREACH)}},
        {"nothing answers the link test",
         Network(STEP_LINK, REPLY_NONE, TimedOutCause("receive")),
         {"no reply from 10.1.2.3 on UDP port 11 within 1000 ms", "the module is on"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string hint = FailureHint(row.outcome, kAdvice);
        EXPECT_EQ(hint.find('\n'), std::string::npos) << "one line: " << hint;
        std::size_t from = 0;
        for (const std::string& part : row.parts) {
            const std::size_t at = hint.find(part, from);
            EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in: " << hint;
            // A missing part does not end the row: `from` stays put and the remaining parts are
            // still checked. Adding to npos would wrap round to a small, meaningless offset.
            if (at != std::string::npos)
                from = at + part.size();
        }
    }
}

TEST(FailureHintsTest, AFileTheCheckRefusedIsExplainedAsTheCheckCommandExplainsIt) {
    UploadOutcome outcome = Serial(STEP_CHECK, REPLY_NONE, {});
    // Serial() insists on a reply, but this outcome is to carry none, so it is taken out again.
    outcome.reply.reset();
    outcome.fileCheck = LocalCheckOutcome::BadFormat;
    outcome.fileFault = {0, 3, "the checksum is ED, but the record's bytes need EC", {}};
    // Comparing with DescribeLocalCheckFault() keeps the two explanations identical.
    EXPECT_EQ(FailureHint(outcome, kAdvice),
              DescribeLocalCheckFault(LocalCheckOutcome::BadFormat, outcome.fileFault));
    // The comparison above would still pass if both texts lost the line number, so the start is
    // pinned as well. rfind() with position 0 can only match at the very beginning, which makes it
    // a starts-with test.
    EXPECT_EQ(FailureHint(outcome, kAdvice).rfind("line 3: ", 0), 0u);

    outcome.fileCheck = LocalCheckOutcome::CannotOpen;
    outcome.fileFault = {EACCES, 0, "", {}};
    EXPECT_EQ(FailureHint(outcome, kAdvice), std::strerror(EACCES));

    // This code is the program's own, and the hint expected for it is a full sentence with advice.
    outcome.fileFault = {SystemErrors::kFileChanged, 0, "", {}};
    EXPECT_EQ(FailureHint(outcome, kAdvice), "The file changed while it was read; wait until the "
                                             "program writing it has finished, and try again");
}

TEST(FailureHintsTest, NothingToAddWhereTheRunsOwnReportSaysItAll) {
    UploadOutcome success;
    success.succeeded = true;
    // Several rows differ only slightly from ones that do get a hint above. A time-out is
    // explained at the link step but not while sending or flashing, and a bad address is explained
    // when it comes with EINVAL and a socket error but not when it has neither.
    const struct {
        const char* name;
        UploadOutcome outcome;
    } rows[] = {
        {"success", success},
        {"the module's refusal", Network(STEP_ERASE, REPLY_ERASE_FAILED, {})},
        {"a broadcast address",
         Network(STEP_LINK, std::nullopt, {.kind = CauseKind::BadAddress, .call = "connect"})},
        {"a record without an answer", Network(STEP_SEND, REPLY_NONE, TimedOutCause("receive"))},
        {"no flashing report", Serial(STEP_FLASH, REPLY_NONE, OnDevice(TimedOutCause("read")))},
    };
    // An empty string is how FailureHint() says that there is no line to add.
    for (const auto& row : rows)
        EXPECT_EQ(FailureHint(row.outcome, kAdvice), "") << row.name;
}

} // namespace
} // namespace quelvar

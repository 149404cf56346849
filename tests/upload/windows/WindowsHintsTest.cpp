// The hints a Windows user reads: Windows' own words where the systems differ, never
// Linux's (groups, capabilities, device files).

#include "upload/FailureHints.h"

// winsock2.h before windows.h, which would bring in the older winsock.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

// Takes the cause by value, so a row can pass a named cause that stays intact while the copy is
// moved into the outcome. comPortIndex 4 goes with COM5 in the expected hints: the index is one
// below the port's number.
UploadOutcome SerialOpenFailure(LinkCause cause) {
    UploadOutcome outcome;
    outcome.link = UploadLink::Serial;
    outcome.failedStep = STEP_LINK;
    outcome.reply = REPLY_PORT_ERROR;
    outcome.cause = std::move(cause);
    outcome.comPortIndex = 4;
    outcome.timeoutMs = 10000;
    return outcome;
}

TEST(WindowsHintsTest, SpeakOfWindowsAndNameTheUsualHoldersOfAPort) {
    LinkCause held = SystemCause(ERROR_ACCESS_DENIED, "open");
    // Replaces whatever kind SystemCause set, so that this row tests the wording for a port in
    // use; the next cause keeps the kind it was given.
    held.kind = CauseKind::PortInUse;
    held.device = R"(\\.\COM5)";
    LinkCause gone = SystemCause(ERROR_FILE_NOT_FOUND, "open");
    gone.device = R"(\\.\COM5)";
    UploadOutcome bind;
    bind.link = UploadLink::Network;
    bind.failedStep = STEP_LINK;
    bind.reply = REPLY_SOCKET_ERROR;
    bind.cause = SystemCause(WSAEACCES, "bind");
    bind.address = "10.1.2.3";
    bind.localPort = 11;
    bind.remotePort = 11;

    const struct {
        const char* name;
        UploadOutcome outcome;
        std::vector<std::string> present;
    } rows[] = {
        {"a port another program holds",
         SerialOpenFailure(held),
         {"COM5 cannot be opened: ", "a terminal program, another loader", "close it"}},
        {"a COM name with no port", SerialOpenFailure(gone), {"COM5 cannot be opened: "}},
        {"port 11 refused",
         bind,
         {"binding UDP port 11 is not permitted (", "hold the port for itself"}},
    };
    for (const auto& row : rows) {
        const std::string hint = FailureHint(row.outcome, HintAdvice{"ADVICE"});
        for (const std::string& part : row.present)
            EXPECT_NE(hint.find(part), std::string::npos) << row.name << ": " << hint;
        // None of these may occur in any row. The first four belong to Linux hints; the last is
        // the raw device path in parentheses, which must not stand beside the plain COM name. One
        // loop covers all rows, so a failure prints the row's name and the whole hint.
        for (const char* linux : {"dialout", "setcap", "/dev/", "lock file", R"((\\.\COM5))"})
            EXPECT_EQ(hint.find(linux), std::string::npos) << row.name << ": " << hint;
    }
}

} // namespace
} // namespace quelvar

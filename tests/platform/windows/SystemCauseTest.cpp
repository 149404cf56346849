// Windows' error codes into the cause kinds that hints are built from: the same kinds as
// Linux's errno values for the same conditions.

#include "link/LinkCause.h"
#include "netlink/SocketLayer.h"
#include "platform/SystemError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <winsock2.h>

namespace quelvar {
namespace {

TEST(SystemCauseTest, EachCodeGoesToTheKindAUserCanActOn) {
    const struct {
        int error;
        CauseKind kind;
    } rows[] = {
        {ERROR_ACCESS_DENIED, CauseKind::NoPermission},
        {ERROR_PRIVILEGE_NOT_HELD, CauseKind::NoPermission},
        {WSAEACCES, CauseKind::NoPermission},
        {ERROR_SHARING_VIOLATION, CauseKind::PortInUse},
        {ERROR_BUSY, CauseKind::PortInUse},
        {WSAEADDRINUSE, CauseKind::PortInUse},
        {ERROR_FILE_NOT_FOUND, CauseKind::NoDevice},
        {ERROR_PATH_NOT_FOUND, CauseKind::NoDevice},
        {ERROR_BAD_UNIT, CauseKind::NoDevice},
        {ERROR_DEV_NOT_EXIST, CauseKind::NoDevice},
        {ERROR_DEVICE_NOT_CONNECTED, CauseKind::NoDevice},
        {WSAECONNREFUSED, CauseKind::Refused},
        {WSAECONNRESET, CauseKind::Refused}, // a UDP socket's ICMP "port unreachable"
        // Time-outs are our own deadlines' (TimedOutCause), as on Linux.
        {WSAETIMEDOUT, CauseKind::SystemError},
        {ERROR_SEM_TIMEOUT, CauseKind::SystemError},
        {ERROR_GEN_FAILURE, CauseKind::SystemError},
        {WSAEINVAL, CauseKind::SystemError},
        {WSAEMSGSIZE, CauseKind::SystemError},
        {WSAEADDRNOTAVAIL, CauseKind::SystemError},
    };
    for (const auto& row : rows) {
        const LinkCause cause = SystemCause(row.error, "CreateFile");
        EXPECT_EQ(cause.kind, row.kind) << row.error << ": " << CauseKindName(cause.kind);
        EXPECT_EQ(cause.error, row.error);
        EXPECT_EQ(cause.call, "CreateFile");
    }
}

// What the system itself reports for the conditions, not only the codes we expect it to.
TEST(SystemCauseTest, TheSystemsOwnRefusalsGoToTheirKinds) {
    const HANDLE noDevice = ::CreateFileW(L"\\\\.\\COM231", GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(noDevice, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SystemCause(static_cast<int>(::GetLastError()), "CreateFile").kind,
              CauseKind::NoDevice);

    // A file opened without sharing, as a COM port is, refuses a second opener.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "quelvar-system-cause-test.tmp";
    const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const HANDLE second = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    const DWORD sharing = ::GetLastError();
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SystemCause(static_cast<int>(sharing), "CreateFile").kind, CauseKind::PortInUse);
    ::CloseHandle(held);

    ASSERT_TRUE(SocketLayerUsable());
    const SOCKET first = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const SOCKET other = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(first, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    int length = sizeof any;
    ::getsockname(first, reinterpret_cast<sockaddr*>(&any), &length);
    EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    EXPECT_EQ(SystemCause(::WSAGetLastError(), "bind").kind, CauseKind::PortInUse);
    ::closesocket(first);
    ::closesocket(other);
}

// As strerror leaves errno alone: a caller that describes one failure and then reads the
// thread's last error still finds its own.
TEST(SystemCauseTest, DescribingAnErrorLeavesTheLastErrorAsItWas) {
    ::SetLastError(ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(ErrorText(0x7FFF1234).empty());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

} // namespace
} // namespace quelvar

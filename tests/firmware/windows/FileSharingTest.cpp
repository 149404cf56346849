// Windows opens the firmware file without sharing: while another program has it open, the
// local check cannot open it; while the check reads it, nobody else can open it. Wine's
// server keeps files' share modes as Windows does, so these run under Wine too.

#include "SRecordText.h"
#include "TempDir.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareFile.h"
#include "firmware/LocalCheck.h"
#include "firmware/LocalCheckFault.h"
#include "platform/SystemError.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace quelvar {
namespace {

// A handle of "another program" to the file, closed when it goes.
class OtherHandle {
public:
    OtherHandle(const std::string& path, DWORD access, DWORD share)
        : m_handle(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)),
          m_error(m_handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
    ~OtherHandle() {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    OtherHandle(const OtherHandle&) = delete;
    OtherHandle& operator=(const OtherHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return m_error; }

private:
    HANDLE m_handle;
    DWORD m_error;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

LocalCheckOutcome Check(const std::string& path, LocalCheckFault& fault) {
    std::string text;
    UploadRecords records;
    return RunLocalCheck(path, text, records, &fault);
}

TEST(FileSharingTest, AFileAnotherProgramHasOpenCannotBeOpenedUntilItIsClosed) {
    const struct {
        const char* holder;
        DWORD access;
        DWORD share;
        bool held;
    } cases[] = {
        {"a build writing it", GENERIC_WRITE, FILE_SHARE_READ, true},
        {"an editor that shares it for anything", GENERIC_READ, kShareAll, true},
        // Looking at a file's size and times is not having it open for its contents.
        {"a file manager reading its attributes", FILE_READ_ATTRIBUTES, kShareAll, false},
    };
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", test::MakeFirmwareText(3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        LocalCheckFault fault;
        {
            const OtherHandle other(path, c.access, c.share);
            ASSERT_TRUE(other.IsOpen()) << other.Error();
            if (c.held) {
                EXPECT_EQ(Check(path, fault), LocalCheckOutcome::CannotOpen);
                EXPECT_EQ(fault.error, ERROR_SHARING_VIOLATION) << ErrorText(fault.error);
                EXPECT_TRUE(FileInUseError(fault.error));
                const std::string why =
                    DescribeLocalCheckFault(LocalCheckOutcome::CannotOpen, fault);
                EXPECT_EQ(why.find(ErrorText(ERROR_SHARING_VIOLATION)), 0u) << why;
                EXPECT_NE(why.find("wait until the program that has it open"), std::string::npos)
                    << why;
            } else {
                EXPECT_EQ(Check(path, fault), LocalCheckOutcome::Valid);
            }
        }
        EXPECT_EQ(Check(path, fault), LocalCheckOutcome::Valid) << "once the other let it go";
    }
}

TEST(FileSharingTest, NobodyCanOpenTheFileWhileItIsRead) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", test::MakeFirmwareText(3));
    FirmwareFileReader reader;
    int error = 0;
    ASSERT_TRUE(reader.Open(path, error)) << ErrorText(error);
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        const OtherHandle other(path, access, kShareAll);
        EXPECT_FALSE(other.IsOpen()) << "access " << access;
        EXPECT_EQ(other.Error(), DWORD{ERROR_SHARING_VIOLATION});
    }
    std::string text;
    while (reader.ReadMore(text, error)) {
    }
    ASSERT_EQ(error, 0) << ErrorText(error);
    EXPECT_EQ(text, test::MakeFirmwareText(3));
    // The reading closed the file at its end.
    EXPECT_TRUE(OtherHandle(path, GENERIC_WRITE, kShareAll).IsOpen());
}

// The station hashes the file before and after its check: each reader has let the file go
// before the next one opens it.
TEST(FileSharingTest, TheDigestsAndTheCheckOfOneBatchDoNotHoldTheFileForEachOther) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("app.S19", test::MakeFirmwareText(3));
    int error = 0;
    const std::optional<std::string> before = FileSha256(path, error);
    ASSERT_TRUE(before.has_value()) << ErrorText(error);
    LocalCheckFault fault;
    EXPECT_EQ(Check(path, fault), LocalCheckOutcome::Valid)
        << DescribeLocalCheckFault(LocalCheckOutcome::CannotOpen, fault);
    EXPECT_EQ(FileSha256(path, error), before) << ErrorText(error);
}

} // namespace
} // namespace quelvar

// The failure tables on their own. Their texts are pinned end to end by the whole runs of
// UploadRunTest; here: the one row no module can reach, the local check's texts as the
// console's check prints them, and which row every reply and record type lands on, for
// the replies a link can never produce too.

#include "TempDir.h"
#include "firmware/LocalCheck.h"
#include "netlink/NetworkLink.h"
#include "seriallink/SerialLink.h"
#include "upload/FileCheckFailures.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace quelvar {
namespace {

// The hook wait only ever answers ACK, no reply or a port error, so its catch-all row is
// checked on the table itself.
TEST(StepFailuresTest, AnyOtherHookResultIsAnUnknownError) {
    for (const ModuleReply reply : {REPLY_NAK, REPLY_BAD_FORMAT, REPLY_SOCKET_ERROR}) {
        const StepFailure failure = BootloaderHookFailure(reply, 2);
        EXPECT_EQ(failure.status, "Bootloader hook not received...");
        EXPECT_EQ(failure.reasonLine, "Bootloader hook -> Unknow error");
        EXPECT_EQ(failure.boxText, "Unknown error during bootloader hook waiting");
        EXPECT_EQ(failure.caption, "Unknown error");
        EXPECT_FALSE(failure.boxFirst);
    }
}

TEST(StepFailuresTest, TheLocalCheckTextsNameTheFileAndTheEntriesAcceptedBeforeTheFault) {
    test::TempDir dir;
    const std::string noEnd = dir.WriteFile("cut.S19", "S0030000FC\r\nS3090000000001020304EC\r\n");
    const std::string missing = (dir.Path() / "missing.S19").string();

    std::string cutText;
    UploadRecords cutRecords;
    ASSERT_EQ(RunLocalCheck(noEnd, cutText, cutRecords), LocalCheckOutcome::BadFormat);
    EXPECT_EQ(BadFormatFileText(cutRecords.GetSize(), noEnd),
              "Record #2 has bad format. The file \"" + noEnd +
                  "\" is not a valid S19 Firmware File");

    EXPECT_EQ(CannotOpenFileText(missing), "The file \"" + missing + "\" can not be open");
    EXPECT_EQ(CannotOpenFileText(""), "The file \"\" can not be open");
}

// A row as its table selects it, and whether its message box comes first.
struct Selector {
    ModuleReply reply;
    char recordType = kAnyType;
    bool boxFirst = false;
};

struct TableCase {
    const char* name;
    UploadLink link;
    FailureTable table;
    std::vector<Selector> rows; // in the order the tables list them
};

// The refused records whose row depends on their type, as both sending tables list them.
const std::vector<Selector> kWriteRefusals = {
    {REPLY_WRITE_FAILED, '3', kBoxFirst},
    {REPLY_WRITE_FAILED, '7', kBoxFirst},
    {REPLY_WRITE_FAILED, kAnyType, kBoxFirst},
};
const std::vector<Selector> kAddressAndCountRefusals = {
    {REPLY_BAD_ADDRESS, '3', kBoxFirst},      {REPLY_BAD_ADDRESS, '7', kBoxFirst},
    {REPLY_BAD_ADDRESS, kAnyType, kBoxFirst}, {REPLY_BAD_COUNT, '5', kBoxFirst},
    {REPLY_BAD_COUNT, '7', kBoxFirst},        {REPLY_BAD_COUNT, kAnyType, kBoxFirst},
};

// Rows that any record selects, with the message box after the failure line.
std::vector<Selector> Untyped(std::initializer_list<ModuleReply> replies) {
    std::vector<Selector> rows;
    for (const ModuleReply reply : replies)
        rows.push_back({reply});
    return rows;
}

std::vector<Selector> Joined(std::initializer_list<std::vector<Selector>> parts) {
    std::vector<Selector> rows;
    for (const std::vector<Selector>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

std::vector<TableCase> TableCases() {
    constexpr UploadLink kNet = UploadLink::Network;
    constexpr UploadLink kSer = UploadLink::Serial;
    const LinkFailureTables& net = kNetworkFailureTables;
    const LinkFailureTables& ser = kSerialFailureTables;
    return {
        {"network link test", kNet, net.link,
         Untyped({REPLY_NONE, REPLY_SOCKET_ERROR, kAnyOtherReply})},
        {"network erase", kNet, net.erase,
         Untyped({REPLY_NONE, REPLY_BAD_FORMAT, REPLY_ERASE_FAILED, REPLY_WRITE_FAILED,
                  REPLY_SOCKET_ERROR, kAnyOtherReply})},
        {"network sending", kNet, net.sending,
         Joined({Untyped({REPLY_NONE, REPLY_BAD_FORMAT}), kWriteRefusals,
                 Untyped({REPLY_BUSY, REPLY_SOCKET_ERROR}), kAddressAndCountRefusals,
                 Untyped({kAnyOtherReply})})},
        {"network flashing", kNet, net.flashing,
         Untyped({REPLY_NONE, REPLY_NAK, REPLY_SOCKET_ERROR, kAnyOtherReply})},
        {"serial hook", kSer, ser.link, Untyped({REPLY_NONE, REPLY_PORT_ERROR, kAnyOtherReply})},
        {"serial erase", kSer, ser.erase,
         Untyped(
             {REPLY_NONE, REPLY_BAD_FORMAT, REPLY_ERASE_FAILED, REPLY_PORT_ERROR, kAnyOtherReply})},
        {"serial sending", kSer, ser.sending,
         Joined({Untyped({REPLY_NONE, REPLY_BAD_FORMAT}), kWriteRefusals, kAddressAndCountRefusals,
                 Untyped({REPLY_PORT_ERROR, kAnyOtherReply})})},
        {"serial flashing", kSer, ser.flashing,
         Untyped({REPLY_NONE, REPLY_NAK, REPLY_PORT_ERROR, kAnyOtherReply})},
    };
}

TEST(FailureTablesTest, EachTableHasItsRowsInOrderWithTheCatchAllLast) {
    for (const TableCase& c : TableCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.table[i].reply, c.rows[i].reply);
            EXPECT_EQ(c.table[i].recordType, c.rows[i].recordType);
            EXPECT_EQ(c.table[i].boxFirst, c.rows[i].boxFirst);
        }
    }
}

// The row a table names for a reply and a record type: the row of that reply and type, else
// the row of that reply for any other type, else the catch-all.
std::size_t NamedRow(const std::vector<Selector>& rows, ModuleReply reply, char recordType) {
    std::size_t named = rows.size() - 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].reply != reply)
            continue;
        if (rows[i].recordType == recordType)
            return i;
        if (rows[i].recordType == kAnyType)
            named = i;
    }
    return named;
}

TEST(FailureTablesTest, EveryReplyAndRecordTypeLandsOnTheRowItsTableNames) {
    for (const TableCase& c : TableCases()) {
        SCOPED_TRACE(c.name);
        for (int code = REPLY_NONE; code <= REPLY_PORT_ERROR; ++code) {
            const auto reply = static_cast<ModuleReply>(code);
            for (const char type : {'3', '5', '7', '0'}) {
                const std::size_t landed = &FindFailureRow(c.table, reply, type) - c.table.data();
                EXPECT_EQ(landed, NamedRow(c.rows, reply, type))
                    << "reply " << code << ", record type " << type;
            }
        }
    }
}

TEST(FailureTablesTest, EachLinkNamesOnlyTheFactsItHas) {
    const FailureFacts facts = {.address = "ADDRESS",
                                .path = "PATH",
                                .header = "HEADER",
                                .recordNumber = 7,
                                .record = "RECORD",
                                .port = "PORT"};
    for (const TableCase& c : TableCases()) {
        SCOPED_TRACE(c.name);
        const bool network = c.link == UploadLink::Network;
        for (const FailureRow& row : c.table) {
            const StepFailure failure = ComposeFailure(row, facts);
            SCOPED_TRACE(failure.reasonLine);
            for (const std::string& text :
                 {failure.status, failure.reasonLine, failure.boxText, failure.caption}) {
                EXPECT_EQ(text.find('{'), std::string::npos) << "a name that is no fact";
                EXPECT_EQ(text.find(network ? "PORT" : "ADDRESS"), std::string::npos);
            }
            // The box is filled before the reason line can repeat it.
            EXPECT_EQ(std::string(row.boxText).find("{detail}"), std::string::npos);
        }
    }
}

} // namespace
} // namespace quelvar

// The substitute module on UDP, driven by a plain socket on loopback as the loader drives it.

#include "module-sim/UdpModule.h"

#include "SRecordText.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "firmware/RecordList.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::modulesim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ReceivedDatagram;
using test::UdpTestClient;

// Sets how long a missing reply takes to fail a test. The flash delays used with this wait stay
// well below it, the longest being 100 ms plus the time of the exchange itself.
constexpr auto kReplyWait = 1000ms;  // a reply that is due arrives well within this
// Silence costs this wait in full each time, so it is kept short. A stray reply later than this
// would go unnoticed, which is why the fault tests add the expected delay to it.
constexpr auto kSilenceWait = 200ms; // how long a test listens for a reply that must not come

// A header with no text: count 03 covers the two address bytes and the checksum, and FC is the
// ones' complement of 03.
const std::string kHeader = "S0030000FC";
// An end record with a 32-bit address of zero: count 05 covers four address bytes and the
// checksum, and FA is the complement of 05.
const std::string kEnd = "S70500000000FA";

// Builds the datagram a test expects: the status in byte 0, the letter in byte 5 and zeros
// elsewhere. The length must be at least 1, since byte 0 is written unconditionally.
std::string Reply(char status, char letter = 0, std::size_t length = 10) {
    std::string bytes(length, '\0');
    bytes[0] = status;
    // Byte 5 exists from length 6 on, so 6 is the shortest reply that still carries a letter.
    if (length > 5)
        bytes[5] = letter;
    return bytes;
}
// 0x06 is ASCII ACK and 0x15 in Nak is ASCII NAK. An acknowledgement has a zero where the letter
// would be, and comparing whole strings checks the padding and the length too.
const std::string kAck = Reply(0x06);
std::string Nak(char letter) {
    return Reply(0x15, letter);
}

// A record whose data bytes count up from 0, so Data(0x100, 2) stores 00 at 0x100 and 01 at 0x101.
// Tests that check the image rely on this pattern.
std::string Data(std::uint32_t address, std::size_t bytes = 16) {
    return test::MakeDataRecord(address, bytes);
}

class UdpModuleTest : public ::testing::Test {
protected:
    // A failed ASSERT in here leaves this helper but not the test that called it. Callers ask the
    // module for its port afterwards instead of assuming one.
    void StartModule(UdpModuleConfig config = {}) {
        m_module = std::make_unique<UdpModule>(std::move(config));
        std::string error;
        ASSERT_TRUE(m_module->Start(error)) << error;
        ASSERT_NE(m_module->GetPort(), 0);
    }

    // The reply to one request from `client`, "" when none comes.
    std::string Exchange(std::string_view request, UdpTestClient& client) {
        client.SendTo(m_module->GetPort(), request);
        const std::optional<ReceivedDatagram> reply = client.Receive(kReplyWait);
        // An empty datagram and no datagram both come out as "". Tests that must tell the two
        // apart call Receive themselves.
        return reply ? reply->bytes : "";
    }
    // Uses the fixture's one socket, so successive requests come from the same port, as they would
    // from one loader.
    std::string Exchange(std::string_view request) { return Exchange(request, m_client); }

    // A short upload, every request acknowledged.
    void Upload(UdpTestClient& client) {
        // The count record must say 1 to match the single data record, or the module would refuse
        // it and then the end record. These are four requests, a number
        // StoppingDropsPendingRepliesAndReports counts on.
        for (const std::string& request : {kHeader, Data(0x100), test::MakeCountText(1), kEnd})
            ASSERT_EQ(Exchange(request, client), kAck) << request;
    }

    // Declared before the module, so it is destroyed after it: the client socket is still open
    // while the module shuts down.
    UdpTestClient m_client;
    std::unique_ptr<UdpModule> m_module;
};

// ---- The module's own answers ----------------------------------------------------------

struct Turn {
    // Sent as it stands, with no line end added, since a trailing CR LF is itself a format error
    // to the module.
    std::string request;
    std::string reply;
};

// One conversation with a fresh module. The default window is the whole 32-bit address space; its
// size, 0x100000000, does not fit in 32 bits, hence the 64-bit fields.
struct ProtocolCase {
    const char* name;
    std::vector<Turn> turns;
    std::uint64_t flashBase = 0;
    std::uint64_t flashSize = 0x100000000;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ProtocolCase& c, std::ostream* os) {
    *os << c.name;
}

class UdpModuleProtocolTest : public UdpModuleTest,
                              public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(UdpModuleProtocolTest, AnswersEveryRequestAsTheLoaderExpects) {
    UdpModuleConfig config;
    config.module.flashBase = GetParam().flashBase;
    config.module.flashSize = GetParam().flashSize;
    config.module.flashDelayMs = 10;
    StartModule(config);
    // All turns go to the same module, so each answer depends on the turns before it. EXPECT lets
    // the rest of the sequence run after a mismatch, and the turn number tells which one differed.
    for (std::size_t i = 0; i < GetParam().turns.size(); ++i) {
        const Turn& turn = GetParam().turns[i];
        EXPECT_EQ(Exchange(turn.request), turn.reply) << "turn " << i << ": " << turn.request;
    }
}

// The letters follow the module's state: F for a malformed record, W for a record with no upload
// open, A for an address outside the window, C for a count that does not match. A refused count
// leaves the tally alone and an accepted one resets it: after two data records, count 1 gets C,
// count 2 is acknowledged, and one more data record then needs count 1. In FlashWindow the window
// ends before 0x08000100, so 16 bytes at 0x080000F0 just fit and at 0x080000F1 run one byte over.
INSTANTIATE_TEST_SUITE_P(
    Sequences, UdpModuleProtocolTest,
    ::testing::Values(
        ProtocolCase{"WholeUpload",
                     {{"TEST", kAck},
                      {kHeader, kAck},
                      {Data(0), kAck},
                      {Data(0x10), kAck},
                      {test::MakeCountText(2), kAck},
                      {kEnd, kAck}}},
        ProtocolCase{
            "LowerCaseDigitsAreAValidRecord",
            {{kHeader, kAck}, {"S3090000000001020304ec", kAck}, {test::MakeCountText(1), kAck}}},
        ProtocolCase{"BadFormat",
                     {{kHeader, kAck},
                      {test::WithBadChecksum(Data(0)), Nak('F')},
                      {Data(0) + "\r\n", Nak('F')}, // a record is sent without its line end
                      {Data(0) + "0", Nak('F')},
                      {Data(0).substr(0, 20), Nak('F')},
                      {test::MakeRecord('1', "000000"), Nak('F')},
                      {test::MakeRecord('3', "0000"), Nak('F')}, // no 32-bit address
                      {test::MakeRecord('7', "000000"), Nak('F')},
                      {"HELLO", Nak('F')},
                      {"TEST\r\n", Nak('F')},
                      {"", Nak('F')},
                      {test::MakeCountText(0), kAck}}}, // none of them was counted
        ProtocolCase{"RefusedHeaderOpensNothing",
                     {{test::WithBadChecksum(kHeader), Nak('F')}, {Data(0), Nak('W')}}},
        ProtocolCase{"FlashWindow",
                     {{kHeader, kAck},
                      {Data(0x08000000), kAck},
                      {Data(0x080000F0), kAck}, // its last byte is the window's last
                      {Data(0x080000F1), Nak('A')},
                      {Data(0x07FFFFFF, 1), Nak('A')},
                      {Data(0x08000100, 1), Nak('A')},
                      {Data(0), Nak('A')},
                      {test::MakeCountText(2), kAck}}, // the refused records were not counted
                     0x08000000,
                     0x100},
        ProtocolCase{"EndOfTheAddressSpace",
                     {{kHeader, kAck}, {Data(0xFFFFFFF0), kAck}, {Data(0xFFFFFFF1), Nak('A')}}},
        ProtocolCase{"CountRecordsCountSinceTheLastOne",
                     {{kHeader, kAck},
                      {Data(0), kAck},
                      {Data(0x10), kAck},
                      {test::MakeCountText(1), Nak('C')},
                      {test::MakeCountText(2), kAck},
                      {Data(0x20), kAck},
                      {test::MakeCountText(2), Nak('C')},
                      {test::MakeCountText(1), kAck},
                      {kEnd, kAck}}},
        ProtocolCase{"HeaderStartsTheCountAgain",
                     {{kHeader, kAck},
                      {Data(0), kAck},
                      {kHeader, kAck},
                      {test::MakeCountText(1), Nak('C')},
                      {test::MakeCountText(0), kAck}}},
        ProtocolCase{"EndBeforeAnyCount", {{kHeader, kAck}, {Data(0), kAck}, {kEnd, Nak('C')}}},
        ProtocolCase{"EndRightAfterTheHeader", {{kHeader, kAck}, {kEnd, Nak('C')}}},
        ProtocolCase{"EndWithUncountedData",
                     {{kHeader, kAck},
                      {Data(0), kAck},
                      {test::MakeCountText(1), kAck},
                      {Data(0x10), kAck},
                      {kEnd, Nak('C')},
                      {test::MakeCountText(1), kAck},
                      {kEnd, kAck}}},
        ProtocolCase{"RecordsBeforeAnyHeader",
                     {{Data(0), Nak('W')},
                      {test::MakeCountText(0), Nak('W')},
                      {kEnd, Nak('W')},
                      {"TEST", kAck}}},
        ProtocolCase{"RecordsAfterTheEndRecord",
                     {{kHeader, kAck},
                      {Data(0), kAck},
                      {test::MakeCountText(1), kAck},
                      {kEnd, kAck},
                      {Data(0x10), Nak('W')},
                      {test::MakeCountText(0), Nak('W')},
                      {kEnd, Nak('W')},
                      {kHeader, kAck},
                      {Data(0x10), kAck}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpModuleTest, RepliesCanBeShorterThanTheLoadersBuffer) {
    UdpModuleConfig config;
    // Six bytes is the least that still has room for the letter in byte 5, which the refused end
    // record below checks.
    config.replyLength = 6;
    StartModule(config);
    EXPECT_EQ(Exchange("TEST"), Reply(0x06, 0, 6));
    // No header has been sent to this module, so the end record is refused with W.
    EXPECT_EQ(Exchange(kEnd), Reply(0x15, 'W', 6));
}

// ---- A whole upload, the flash report and the image -------------------------------------

TEST_F(UdpModuleTest, TakesAWholeFileAndReportsTheFlashFromItsPortAfterTheDelay) {
    test::TempDir dir;
    UdpModuleConfig config;
    // Long enough to tell the report's delay from an ordinary round trip, and the lower bound
    // checked below.
    config.module.flashDelayMs = 100;
    config.imagePath = (dir.Path() / "image.txt").string();
    StartModule(config);

    // 70 records of 16 bytes at 16 * i, byte j of record i being i + j.
    const std::string file = test::MakeFirmwareText(70);
    // The requests come from the loader's own record builder, so the module is tested against the
    // sequence a real upload of this text would send.
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(file, records));
    // Worked out from the pattern rather than from the records, so that a mistake in building or
    // parsing them shows. Record 1, byte 2 goes to address 18 with value 3; the highest value is
    // 69 + 15 = 84, so nothing wraps in a byte.
    ModuleImage expected;
    for (std::uint32_t i = 0; i < 70; ++i)
        for (std::uint32_t j = 0; j < 16; ++j)
            expected.Write(16 * i + j, std::vector{static_cast<std::uint8_t>(i + j)});

    Clock::time_point endSent;
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        // Overwritten before each request, so after the loop it holds the moment just before the
        // end record went out. Starting the clock before the send means the measured delay cannot
        // come out shorter than the module's own.
        endSent = Clock::now();
        ASSERT_EQ(Exchange(records[i]), kAck) << i << ": " << records[i];
    }
    // The loop has already consumed the acknowledgement of the end record, so the next datagram is
    // the report. It has the same bytes as an acknowledgement and is told apart by its order
    // alone.
    const std::optional<ReceivedDatagram> report = m_client.Receive(kReplyWait);
    const auto reportDelay = Clock::now() - endSent;
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->bytes, kAck);
    EXPECT_EQ(report->fromAddress, "127.0.0.1");
    EXPECT_EQ(report->fromPort, m_module->GetPort());
    // Just a lower bound is checked, because a busy machine can stretch the delay but not shorten
    // it.
    EXPECT_GE(reportDelay, 100ms);
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value()) << "one report only";
    EXPECT_EQ(m_module->GetFlashReportCount(), 1u);

    // The image being received and the flashed one are kept apart; once the report is out they
    // must agree.
    EXPECT_EQ(m_module->GetImage(), expected);
    EXPECT_EQ(m_module->GetFlashedImage(), expected);
    EXPECT_EQ(test::ReadWholeFile(config.imagePath),
              expected.ToText()); // written before the report
    // The expected image was written one byte at a time, 1120 bytes in all, so this also checks
    // that adjacent writes merge into one run.
    EXPECT_EQ(expected.GetRuns().size(), 1u);

    // The module logs requests in the order they came, which lets the log be compared with the
    // record list index by index.
    const std::vector<LoggedRequest> log = m_module->GetRequests();
    ASSERT_EQ(log.size(), records.GetSize());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].from, "127.0.0.1:" + std::to_string(m_client.Port()));
        EXPECT_EQ(log[i].text, records[i]);
        EXPECT_EQ(log[i].decision.recordNumber, i); // numbered as the loader numbers them
        // The header is what triggers the erase. The count records and the end record are logged
        // as Record, just like data.
        EXPECT_EQ(log[i].decision.step, i == 0 ? ModuleStep::Erase : ModuleStep::Record);
        EXPECT_EQ(log[i].decision.verdict, REPLY_ACK);
    }
    // The decision on the end record is the one that schedules the report.
    EXPECT_TRUE(log.back().decision.flashReport.has_value());
}

TEST_F(UdpModuleTest, FlashReportGoesToThePortTheEndRecordCameFrom) {
    UdpModuleConfig config;
    config.module.flashDelayMs = 20;
    StartModule(config);
    // Has a port of its own, so the receiver of the report shows which port the module remembered.
    UdpTestClient loader; // a new socket sends the end record, as a new exchange would
    for (const std::string& request : {kHeader, Data(0), test::MakeCountText(1)})
        ASSERT_EQ(Exchange(request), kAck);
    // The upload belongs to the module, not to the sender: the header, data and count from
    // m_client let an end record from another port succeed.
    ASSERT_EQ(Exchange(kEnd, loader), kAck);

    const std::optional<ReceivedDatagram> report = loader.Receive(kReplyWait);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->bytes, kAck);
    // The port that sent the earlier records must get no copy.
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value());
}

TEST_F(UdpModuleTest, FlashReportGoesToTheConfiguredPort) {
    UdpTestClient watcher;
    UdpModuleConfig config;
    config.module.flashDelayMs = 20;
    // The watcher is already bound at this point, so its port is known before the module starts.
    config.reportPort = watcher.Port();
    StartModule(config);
    // The four acknowledgements still go back to m_client, and Upload checks them there; the
    // setting redirects the report alone.
    Upload(m_client);

    const std::optional<ReceivedDatagram> report = watcher.Receive(kReplyWait);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->bytes, kAck);
    // The destination changes but the source does not: the report still leaves from the module's
    // listening port.
    EXPECT_EQ(report->fromPort, m_module->GetPort());
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value());
}

TEST_F(UdpModuleTest, OnEveryInterfaceItRepliesFromTheAddressTheRequestWasSentTo) {
    UdpModuleConfig config;
    // Listening on the wildcard address leaves the choice of source address to the system by
    // default, so the module has to set it for each reply.
    config.address = "0.0.0.0";
    config.module.flashDelayMs = 20;
    StartModule(config);

    for (const std::string& request : {kHeader, Data(0), test::MakeCountText(1), kEnd}) {
        m_client.SendTo(m_module->GetPort(), request, "127.0.0.3");
        const std::optional<ReceivedDatagram> reply = m_client.Receive(kReplyWait);
        ASSERT_TRUE(reply.has_value()) << request;
        EXPECT_EQ(reply->bytes, kAck);
        EXPECT_EQ(reply->fromAddress, "127.0.0.3");
    }
    // The report is sent later, not as a direct answer, so the module must have kept the address
    // the end record was sent to.
    const std::optional<ReceivedDatagram> report = m_client.Receive(kReplyWait);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->fromAddress, "127.0.0.3");
    EXPECT_EQ(report->fromPort, m_module->GetPort());
}

// ---- Fault injection --------------------------------------------------------------------

enum class From { ModulePort, OtherPort, OtherAddress };

// One fault and the effect it must have on the last request. The earlier requests just bring the
// module to the state in which the fault strikes.
struct FaultCase {
    const char* name;
    // In the form ParseFault reads: a step name or record number, the kind of fault, then an
    // optional argument, as in "record:late:100".
    const char* fault;
    std::vector<std::string> requests; // all but the last are acknowledged
    bool watchFlashReport = false;     // the last is the end record: watch its report
    // No value means that nothing may arrive, while an empty string means that a datagram of zero
    // bytes must arrive.
    std::optional<std::string> reply;  // what comes back, or nothing
    From from = From::ModulePort;
    // For a flash report this includes the 50 ms flash delay set by the test, so "flash:late:150"
    // gives 50 + 150 = 200 ms.
    std::chrono::milliseconds notBefore{0}; // from sending the last request
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.fault;
}

class UdpModuleFaultTest : public UdpModuleTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UdpModuleFaultTest, ChangesTheReplyAsAsked) {
    const FaultCase& c = GetParam();
    std::string error;
    const std::optional<Fault> fault = ParseFault(c.fault, error);
    ASSERT_TRUE(fault.has_value()) << error;
    UdpModuleConfig config;
    // Cases that watch the report count on this value in their notBefore, so change them together.
    config.module.flashDelayMs = 50;
    config.module.faults = {*fault};
    StartModule(config);

    // Written as i + 1 < size rather than i < size - 1, which would wrap around for an empty list.
    // The list must still not be empty, because back() is called below.
    for (std::size_t i = 0; i + 1 < c.requests.size(); ++i)
        ASSERT_EQ(Exchange(c.requests[i]), kAck) << c.requests[i];
    const Clock::time_point sent = Clock::now();
    // For a report fault the end record's own acknowledgement must come first and is consumed
    // here, leaving the report as the next datagram. Otherwise the reply to the last request is
    // itself under test and is left for the checks below.
    if (c.watchFlashReport)
        ASSERT_EQ(Exchange(c.requests.back()), kAck);
    else
        m_client.SendTo(m_module->GetPort(), c.requests.back());

    if (!c.reply) {
        // Waits past the time the reply would have been due: for the withheld report that is 50 +
        // 200 = 250 ms.
        EXPECT_FALSE(m_client.Receive(c.notBefore + kSilenceWait).has_value());
        return;
    }
    // The wait grows with the expected delay, so late cases keep the same margin as prompt ones.
    const std::optional<ReceivedDatagram> reply = m_client.Receive(c.notBefore + kReplyWait);
    const auto delay = Clock::now() - sent;
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->bytes, *c.reply);
    EXPECT_GE(delay, c.notBefore);
    switch (c.from) {
    case From::ModulePort:
        EXPECT_EQ(reply->fromAddress, "127.0.0.1");
        EXPECT_EQ(reply->fromPort, m_module->GetPort());
        break;
    case From::OtherPort:
        EXPECT_EQ(reply->fromAddress, "127.0.0.1");
        EXPECT_NE(reply->fromPort, m_module->GetPort());
        break;
    case From::OtherAddress:
        // The port is left unchecked here; this case asks only for a different source address.
        EXPECT_EQ(reply->fromAddress, "127.0.0.2");
        break;
    }
    EXPECT_FALSE(m_client.Receive(kSilenceWait / 2).has_value()) << "one reply only";
}

// Ends with the end record, as watchFlashReport requires of the last request.
const std::vector<std::string> kWholeUpload = {kHeader, Data(0), test::MakeCountText(1), kEnd};

// "erase" and "0" both strike the header, while "record" passes over it: those cases see their
// header acknowledged and the data record after it hit. Status and noise arguments are
// hexadecimal, so 4142 comes back as "AB". An oversized fault takes the length in decimal and
// gives 11 bytes, one more than a normal reply, when none is named.
INSTANTIATE_TEST_SUITE_P(
    Faults, UdpModuleFaultTest,
    ::testing::Values(
        FaultCase{"NakOnTheLinkTest", "test:nak:N", {"TEST"}, false, Nak('N')},
        FaultCase{"NakOnTheErase", "erase:nak:E", {kHeader}, false, Nak('E')},
        FaultCase{"HeaderIsRecordZero", "0:nak:W", {kHeader}, false, Nak('W')},
        FaultCase{"NakWithASmallLetter", "record:nak:w", {kHeader, Data(0)}, false, Nak('w')},
        FaultCase{"NakWithoutLetter", "record:nak", {kHeader, Data(0)}, false, Nak('\0')},
        FaultCase{"UnknownLetter", "1:unknown-letter", {kHeader, Data(0)}, false, Nak('X')},
        FaultCase{
            "NeitherAckNorNak", "record:bad-status:41", {kHeader, Data(0)}, false, Reply(0x41)},
        FaultCase{"Silence", "test:silence", {"TEST"}, false, std::nullopt},
        FaultCase{"LateReply", "erase:late:150", {kHeader}, false, kAck, From::ModulePort, 150ms},
        FaultCase{"ModulesOwnNakLate",
                  "record:late:100",
                  {kHeader, test::WithBadChecksum(Data(0))},
                  false,
                  Nak('F'),
                  From::ModulePort,
                  100ms},
        FaultCase{"FromAnotherPort",
                  "record:other-port",
                  {kHeader, Data(0)},
                  false,
                  kAck,
                  From::OtherPort},
        FaultCase{
            "FromAnotherAddress", "test:other-address", {"TEST"}, false, kAck, From::OtherAddress},
        FaultCase{"Oversized",
                  "2:oversized:12",
                  {kHeader, Data(0), Data(0x10)},
                  false,
                  Reply(0x06, 0, 12)},
        FaultCase{"NoiseIsTheWholeDatagram", "1:noise:4142", {kHeader, Data(0)}, false, "AB"},
        FaultCase{"EmptyDatagram", "1:empty", {kHeader, Data(0)}, false, std::string()},
        FaultCase{"FlashReportNak", "flash:nak", kWholeUpload, true, Nak('\0'), From::ModulePort,
                  50ms},
        FaultCase{"FlashReportNeitherAckNorNak", "flash:bad-status:00", kWholeUpload, true,
                  Reply(0x00), From::ModulePort, 50ms},
        FaultCase{"FlashReportWithheld", "flash:silence", kWholeUpload, true, std::nullopt,
                  From::ModulePort, 50ms},
        FaultCase{"FlashReportLate", "flash:late:150", kWholeUpload, true, kAck, From::ModulePort,
                  200ms},
        FaultCase{"FlashReportFromAnotherPort", "flash:other-port", kWholeUpload, true, kAck,
                  From::OtherPort, 50ms},
        FaultCase{"FlashReportFromAnotherAddress", "flash:other-address", kWholeUpload, true, kAck,
                  From::OtherAddress, 50ms},
        FaultCase{"FlashReportOversized", "flash:oversized", kWholeUpload, true, Reply(0x06, 0, 11),
                  From::ModulePort, 50ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpModuleTest, AFaultByRecordNumberStrikesThatRecordOnlyAfterEveryHeader) {
    UdpModuleConfig config;
    std::string error;
    // The optional is dereferenced unchecked because the fault text is a constant known to parse.
    config.module.faults = {*ParseFault("2:nak:A", error)};
    StartModule(config);

    EXPECT_EQ(Exchange(kHeader), kAck);
    EXPECT_EQ(Exchange(Data(0)), kAck);
    // The header is record 0 and Data(0) is record 1, so this is record 2.
    EXPECT_EQ(Exchange(Data(0x10)), Nak('A'));
    // A refused record still uses up its number, so this one is record 3 and the fault passes it
    // by.
    EXPECT_EQ(Exchange(Data(0x20)), kAck);
    EXPECT_EQ(Exchange("TEST"), kAck); // not a record: numbers nothing
    // Numbering and counting differ: three data records were numbered, but the refused one was not
    // stored, which leaves two to count.
    EXPECT_EQ(Exchange(test::MakeCountText(2)), kAck);
    // A new header starts the numbering again from 0, so the same fault strikes a second time
    // below.
    EXPECT_EQ(Exchange(kHeader), kAck);
    EXPECT_EQ(Exchange(Data(0)), kAck);
    EXPECT_EQ(Exchange(Data(0x10)), Nak('A'));
}

TEST_F(UdpModuleTest, LaterFaultsOverrideEarlierOnesAndOthersCombine) {
    UdpModuleConfig config;
    std::string error;
    // The order matters: both nak faults set the same part of the reply and the later one, N,
    // wins. The delay and the source port are separate parts, so they apply along with it.
    for (const char* text : {"test:nak:E", "test:nak:N", "test:late:100", "test:other-port"})
        config.module.faults.push_back(*ParseFault(text, error));
    StartModule(config);

    const Clock::time_point sent = Clock::now();
    m_client.SendTo(m_module->GetPort(), "TEST");
    const std::optional<ReceivedDatagram> reply = m_client.Receive(kReplyWait);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->bytes, Nak('N'));
    EXPECT_GE(Clock::now() - sent, 100ms);
    EXPECT_NE(reply->fromPort, m_module->GetPort());
}

// A refusing fault stands for a module that did not take the request; the others change
// only how the reply travels, so the module has taken the record.
struct TakenCase {
    // Begins with "1:", the number of the data record that follows the header. The test name
    // generator relies on that prefix being two characters long.
    const char* fault;
    bool taken;
};

void PrintTo(const TakenCase& c, std::ostream* os) {
    *os << c.fault;
}

class UdpModuleFaultTakenTest : public UdpModuleTest,
                                public ::testing::WithParamInterface<TakenCase> {};

TEST_P(UdpModuleFaultTakenTest, RecordIsStoredAndCountedUnlessTheFaultRefusesIt) {
    StartModule();
    ASSERT_EQ(Exchange(kHeader), kAck);
    std::string error;
    // Set after the header was accepted, which also shows that faults can be changed while the
    // module runs.
    m_module->SetFaults({*ParseFault(GetParam().fault, error)});
    m_client.SendTo(m_module->GetPort(), Data(0x100, 2));
    // Drains the faulty reply, if there is one, so that it is not mistaken for the answer to the
    // count record below. The 50 ms late reply falls within this wait.
    m_client.Receive(kSilenceWait); // whatever comes back
    m_module->SetFaults({});

    // The module acknowledges a count only when it matches its own tally, so the acknowledgement
    // reveals whether the record was counted.
    const std::uint32_t count = GetParam().taken ? 1 : 0;
    EXPECT_EQ(Exchange(test::MakeCountText(count)), kAck);
    ModuleImage expected;
    if (GetParam().taken)
        expected.Write(0x100, std::vector<std::uint8_t>{0, 1});
    // Checks storage apart from counting: a refused record must leave the image empty.
    EXPECT_EQ(m_module->GetImage(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UdpModuleFaultTakenTest,
    ::testing::Values(TakenCase{"1:nak:W", false}, TakenCase{"1:unknown-letter", false},
                      TakenCase{"1:bad-status", false}, TakenCase{"1:silence", true},
                      TakenCase{"1:late:50", true}, TakenCase{"1:other-port", true},
                      TakenCase{"1:other-address", true}, TakenCase{"1:oversized", true},
                      TakenCase{"1:noise", true}),
    [](const auto& info) {
        // Skips the "1:" prefix by pointer arithmetic. GoogleTest names should hold only letters,
        // digits and underscores, so the colons and hyphens go too: "1:late:50" becomes "late50".
        std::string name = info.param.fault + 2;
        // The cast is needed because passing a negative char to isalnum is undefined behaviour.
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

TEST_F(UdpModuleTest, WithheldFlashReportStillFlashesTheImage) {
    test::TempDir dir;
    UdpModuleConfig config;
    config.module.flashDelayMs = 20;
    config.imagePath = (dir.Path() / "image.txt").string();
    std::string error;
    config.module.faults = {*ParseFault("flash:silence", error)};
    StartModule(config);
    Upload(m_client);

    // With no datagram to wait for, the module's own counter signals that flashing is over. A
    // withheld report is counted as well, and the image file is complete by then.
    EXPECT_TRUE(m_module->WaitForFlashReports(1, kReplyWait));
    // One line for the one run: the start address, then the 16 bytes that Upload sent to 0x100.
    EXPECT_EQ(test::ReadWholeFile(config.imagePath), "00000100 000102030405060708090A0B0C0D0E0F\n");
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value());
}

// ---- Life cycle -------------------------------------------------------------------------

TEST_F(UdpModuleTest, StoppingDropsPendingRepliesAndReports) {
    UdpModuleConfig config;
    // Far longer than the test may take, so a shutdown that waited for pending work would show as
    // a hang.
    config.module.flashDelayMs = 60000;
    std::string error;
    config.module.faults = {*ParseFault("test:late:60000", error)};
    StartModule(config);
    Upload(m_client);
    m_client.SendTo(m_module->GetPort(), "TEST");
    // Four requests from Upload plus this one. Without the wait the module could be destroyed
    // before it had read the request, and the silence below would prove nothing.
    ASSERT_TRUE(m_module->WaitForRequests(5, kReplyWait));

    m_module.reset(); // must not wait for the minute-long reply and report
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value());
}

TEST_F(UdpModuleTest, StartsAgainAfterStop) {
    StartModule();
    EXPECT_EQ(Exchange("TEST"), kAck);
    m_module->Stop();
    EXPECT_FALSE(m_module->IsRunning());
    // Nothing left over from before the stop may arrive, or it would be taken for the reply to the
    // next request.
    EXPECT_FALSE(m_client.Receive(kSilenceWait).has_value());

    std::string error;
    ASSERT_TRUE(m_module->Start(error)) << error;
    EXPECT_TRUE(m_module->IsRunning());
    EXPECT_EQ(Exchange("TEST"), kAck);
    // One request before the stop and one after: the count carries over a restart of the same
    // object.
    EXPECT_EQ(m_module->GetRequestCount(), 2u);
}

TEST_F(UdpModuleTest, RefusesToStartWhereItCannotListen) {
    UdpModuleConfig taken;
    // The client socket already holds this port, so the module cannot bind it.
    taken.port = m_client.Port();
    struct Case {
        const char* name;
        UdpModuleConfig config;
    };
    UdpModuleConfig badAddress;
    badAddress.address = "127.0.0";
    UdpModuleConfig longReply;
    // One byte more than the 10 of a normal reply.
    longReply.replyLength = 11;
    UdpModuleConfig vanishing;
    std::string parseError;
    // The text parses, so it is the module on UDP that turns this kind of fault down when it
    // starts.
    vanishing.module.faults = {*ParseFault("2:vanish", parseError)};
    for (const Case& c : {Case{"port taken", taken}, Case{"bad address", badAddress},
                          Case{"reply too long", longReply}, Case{"vanish fault", vanishing}}) {
        UdpModule module(c.config);
        std::string error;
        EXPECT_FALSE(module.Start(error)) << c.name;
        // A refusal must come with a message for the user, not just a false result.
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(module.IsRunning()) << c.name;
    }

    StartModule();
    std::string error;
    // The second Start fails without disturbing the module that is already running, as the next
    // line and the last exchange check.
    EXPECT_FALSE(m_module->Start(error)) << "already running";
    EXPECT_TRUE(m_module->IsRunning());
    // A refused set of faults must not take effect: the link test below is still acknowledged.
    EXPECT_FALSE(m_module->SetFaults({*ParseFault("test:vanish", error)}));
    EXPECT_EQ(Exchange("TEST"), kAck);
}

} // namespace
} // namespace quelvar::modulesim

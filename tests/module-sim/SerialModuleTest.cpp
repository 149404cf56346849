// The substitute module's serial bootloader, driven through a real pseudo-terminal as the
// loader drives it: the port opened afresh for every exchange and closed again.

#include "module-sim/SerialModule.h"

#include "FaultList.h"
#include "PtyTestClient.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "firmware/RecordList.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::modulesim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Frame;
using test::PtyRead;
using test::PtyTestClient;

// How long a test waits at most for bytes or counts that are due: the wait ends as soon as
// they have come, so the bound can be generous enough for a thread that waits its turn on
// a loaded machine.
constexpr auto kReplyWait = 5000ms;
constexpr auto kSilenceWait = 150ms; // how long a test listens for bytes that must not come
constexpr unsigned kHookIntervalMs = 10;
constexpr unsigned kFlashDelayMs = 100;

const std::string kHeader = "S0030000FC";
const std::string kEnd = "S70500000000FA";
const std::string kAck = "\x06";
const std::string kHook = "\x07";
const std::string kDefaultNoiseBytes("\xF0\x00\xFF", 3);

std::string Nak(char letter) {
    return std::string("\x15") + letter;
}
std::string Data(std::uint32_t address, std::size_t bytes = 16) {
    return test::MakeDataRecord(address, bytes);
}

// No hook: a test of exchanges wants no bytes on the line but the replies.
SerialModuleConfig Quiet() {
    SerialModuleConfig config;
    config.sendHook = false;
    config.hookIntervalMs = kHookIntervalMs;
    config.module.flashDelayMs = kFlashDelayMs;
    return config;
}

SerialModuleConfig Hooking() {
    SerialModuleConfig config = Quiet();
    config.sendHook = true;
    return config;
}

class SerialModuleTest : public ::testing::Test {
protected:
    void StartModule(SerialModuleConfig config = Quiet()) {
        m_module = std::make_unique<SerialModule>(std::move(config));
        std::string error;
        ASSERT_TRUE(m_module->Start(error)) << error;
        ASSERT_FALSE(m_module->GetSlavePath().empty());
        m_client = std::make_unique<PtyTestClient>(m_module->GetSlavePath());
    }

    // Sends one record as the loader does (open, frame, reply, close) and returns the
    // reply as the loader reads it: one byte, and the letter after a NAK.
    std::string Exchange(std::string_view record, bool eachByte = false) {
        if (!m_client->Open()) {
            ADD_FAILURE() << "cannot open " << m_module->GetSlavePath();
            return {};
        }
        std::string reply = SendOnOpenPort(record, eachByte);
        m_client->Close();
        return reply;
    }

    // The frame and its reply of Exchange, on the port the client has open.
    std::string SendOnOpenPort(std::string_view record, bool eachByte = false) {
        if (eachByte)
            m_client->WriteEachByte(Frame(record));
        else
            m_client->Write(Frame(record));
        std::string reply = m_client->Read(1, kReplyWait).bytes;
        if (reply == "\x15")
            reply += m_client->Read(1, kReplyWait).bytes;
        return reply;
    }

    std::unique_ptr<SerialModule> m_module;
    std::unique_ptr<PtyTestClient> m_client;
};

// ---- The hook ----------------------------------------------------------------------------

TEST_F(SerialModuleTest, HookRepeatsAtItsIntervalUntilAnsweredAndThenStops) {
    StartModule(Hooking());
    const Clock::time_point opening = Clock::now(); // the hooks read are sent after this
    ASSERT_TRUE(m_client->Open());
    EXPECT_EQ(m_client->Read(3, kReplyWait).bytes, kHook + kHook + kHook);
    EXPECT_GE(Clock::now() - opening, 2 * std::chrono::milliseconds(kHookIntervalMs));
    m_client->Write(kAck);
    m_client->Close();

    ASSERT_TRUE(m_module->WaitForHookAnswer(kReplyWait));
    const std::size_t hooks = m_module->GetHookCount();
    ASSERT_TRUE(m_client->Open()); // discards a hook that crossed the answer
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "");
    EXPECT_EQ(m_module->GetHookCount(), hooks);
    EXPECT_EQ(Exchange(kHeader), kAck);
}

TEST_F(SerialModuleTest, HooksSentWhileThePortIsClosedAreDiscardedByTheNextOpen) {
    StartModule(Hooking());
    ASSERT_TRUE(m_module->WaitForHooks(20, kReplyWait)); // nobody has the port open
    const std::size_t beforeOpen = m_module->GetHookCount();
    ASSERT_TRUE(m_client->Open());
    // Of the hooks counted from here, one may have gone out just before the open; the next
    // one came after it.
    ASSERT_TRUE(m_module->WaitForHooks(beforeOpen + 2, kReplyWait));
    std::string bytes = m_client->Read(1, kReplyWait).bytes;
    bytes += m_client->Read(64, 2 * std::chrono::milliseconds(kHookIntervalMs)).bytes;
    // Only hooks sent since the open come, never the twenty before. The module counts a
    // hook just after writing it, so the last one read may not be counted yet.
    EXPECT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size(), m_module->GetHookCount() - beforeOpen + 1);
    EXPECT_EQ(bytes, std::string(bytes.size(), '\x07'));
}

// The loader's answer to the hook can be lost (on a pty, its own output flush on close
// can discard it): its first frame ends the hook, and is answered.
TEST_F(SerialModuleTest, AFrameEndsAnUnansweredHook) {
    StartModule(Hooking());
    ASSERT_TRUE(m_module->WaitForHooks(2, kReplyWait));
    ASSERT_TRUE(m_client->Open());
    m_client->Write(Frame(kHeader));
    std::string bytes; // hooks sent between the open and the frame come first
    while (bytes.empty() || bytes.back() == '\x07') {
        const PtyRead read = m_client->Read(1, kReplyWait);
        ASSERT_EQ(read.bytes.size(), 1u) << "no reply";
        bytes += read.bytes;
    }
    EXPECT_EQ(bytes.back(), '\x06');
    m_client->Close();

    const std::size_t hooks = m_module->GetHookCount();
    ASSERT_TRUE(m_client->Open());
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "");
    EXPECT_EQ(m_module->GetHookCount(), hooks);
    EXPECT_FALSE(m_module->IsHookAnswered());
}

// ---- Frames and the module's own answers -------------------------------------------------

struct Turn {
    std::string record;
    std::string reply;
};

struct ProtocolCase {
    const char* name;
    std::vector<Turn> turns;
};

void PrintTo(const ProtocolCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialModuleProtocolTest : public SerialModuleTest,
                                 public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(SerialModuleProtocolTest, AnswersEachFrameWithAckOrNakAndItsLetter) {
    SerialModuleConfig config = Quiet();
    config.module.flashBase = 0x100;
    config.module.flashSize = 0x100;
    StartModule(config);
    for (std::size_t i = 0; i < GetParam().turns.size(); ++i) {
        const Turn& turn = GetParam().turns[i];
        EXPECT_EQ(Exchange(turn.record), turn.reply) << "turn " << i << ": " << turn.record;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SerialModuleProtocolTest,
    ::testing::Values(ProtocolCase{"EveryLetterOfTheModule",
                                   {{kHeader, kAck},
                                    {Data(0x100), kAck},
                                    {test::WithBadChecksum(Data(0x110)), Nak('F')},
                                    {Data(0x110) + "\r\n", Nak('F')},
                                    {"TEST", Nak('F')}, // no link test on a serial line
                                    {Data(0x1F8), Nak('A')},
                                    {test::MakeCountText(2), Nak('C')},
                                    {test::MakeCountText(1), kAck},
                                    {kEnd, kAck},
                                    {Data(0x110), Nak('W')}}},
                      ProtocolCase{"RecordsBeforeAnyHeader",
                                   {{Data(0x100), Nak('W')},
                                    {test::MakeCountText(0), Nak('W')},
                                    {kEnd, Nak('W')}}},
                      ProtocolCase{"EndBeforeAnyCount",
                                   {{kHeader, kAck}, {Data(0x100), kAck}, {kEnd, Nak('C')}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialModuleTest, OnlyWholeFramesCount) {
    StartModule();
    ASSERT_TRUE(m_client->Open());
    // Bytes outside a frame are ignored; a frame start inside a frame starts it again.
    m_client->Write("\x06\x15noise\x03");
    m_client->Write("\x02S0\x02" + kHeader);
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "") << "answered before the frame's end";
    m_client->Write("\x03");
    EXPECT_EQ(m_client->Read(1, kReplyWait).bytes, kAck);
    m_client->Close();

    // A frame longer than any record is refused, however long it goes on.
    EXPECT_EQ(Exchange(std::string(3 * kLongestFrame, '0')), Nak('F'));
    EXPECT_EQ(Exchange(test::MakeCountText(0)), kAck); // nothing of it was taken

    const std::vector<LoggedRequest> log = m_module->GetRequests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, kHeader);
    EXPECT_EQ(log[1].text.size(), kLongestFrame);
}

// ---- A whole upload ----------------------------------------------------------------------

class SerialModuleUploadTest : public SerialModuleTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(SerialModuleUploadTest, TakesAWholeFileWithThePortReopenedForEveryFrame) {
    const bool eachByte = GetParam();
    test::TempDir dir;
    SerialModuleConfig config = Hooking();
    config.module.flashDelayMs = 150; // longer than the loader takes to reopen the port
    config.imagePath = (dir.Path() / "image.txt").string();
    StartModule(config);

    // 70 records of 16 bytes at 16 * i, byte j of record i being i + j.
    const std::string file = test::MakeFirmwareText(70); // the list holds views into it
    UploadRecords records;
    ASSERT_TRUE(BuildRecordList(file, records));
    ModuleImage expected;
    for (std::uint32_t i = 0; i < 70; ++i)
        for (std::uint32_t j = 0; j < 16; ++j)
            expected.Write(16 * i + j, std::vector{static_cast<std::uint8_t>(i + j)});

    ASSERT_TRUE(m_client->Open());
    ASSERT_EQ(m_client->Read(1, kReplyWait).bytes, kHook);
    m_client->Write(kAck);
    m_client->Close();
    ASSERT_TRUE(m_module->WaitForHookAnswer(kReplyWait));

    const std::size_t last = records.GetSize() - 1;
    for (std::size_t i = 0; i < last; ++i)
        ASSERT_EQ(Exchange(records[i], eachByte), kAck) << i << ": " << records[i];
    // The report is read on the open of the end record: a port reopened for it would have
    // to be open again before the flash delay ends, which a loaded machine does not
    // promise (a report that comes while the port is closed is tested on its own).
    ASSERT_TRUE(m_client->Open());
    const Clock::time_point endSent = Clock::now();
    ASSERT_EQ(SendOnOpenPort(records[last], eachByte), kAck) << last << ": " << records[last];
    EXPECT_EQ(m_client->Read(1, kReplyWait).bytes, kAck);
    EXPECT_GE(Clock::now() - endSent, 150ms);
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "") << "one report only";
    m_client->Close();

    EXPECT_EQ(m_module->GetFlashReportCount(), 1u);
    EXPECT_EQ(m_module->GetImage(), expected);
    EXPECT_EQ(m_module->GetFlashedImage(), expected);
    EXPECT_EQ(test::ReadWholeFile(config.imagePath), expected.ToText());

    const std::vector<LoggedRequest> log = m_module->GetRequests();
    ASSERT_EQ(log.size(), records.GetSize());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].text, records[i]);
        EXPECT_EQ(log[i].decision.recordNumber, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, SerialModuleUploadTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OneWritePerByte" : "OneWritePerFrame");
});

// A reply that falls due while the port is closed waits in the line, and the next open
// discards it: the next frame's reply is the one read.
TEST_F(SerialModuleTest, ReplyDueWhileThePortIsClosedIsDiscardedByTheNextOpen) {
    SerialModuleConfig config = Quiet();
    config.module.faults = test::ParseFaults({"1:late:50"});
    StartModule(config);
    ASSERT_EQ(Exchange(kHeader), kAck);

    ASSERT_TRUE(m_client->Open());
    m_client->Write(Frame(Data(0)));
    ASSERT_TRUE(m_module->WaitForRequests(2, kReplyWait));
    m_client->Close();
    ASSERT_TRUE(m_module->WaitForReplies(2, kReplyWait));

    ASSERT_TRUE(m_client->Open());
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "");
    m_client->Write(Frame(test::WithBadChecksum(Data(0x10))));
    EXPECT_EQ(m_client->Read(2, kReplyWait).bytes, Nak('F'));
}

// ---- Fault injection ---------------------------------------------------------------------

enum class Watch {
    Hook,        // the client opens the port after Start and reads what comes
    Reply,       // the reply to the last of `requests` (the others are acknowledged)
    FlashReport, // after a whole upload, on the port opened for the end record
};

struct FaultCase {
    const char* name;
    std::vector<std::string> faults;
    Watch watch;
    std::vector<std::string> requests;
    std::optional<std::string> bytes; // what comes, or nothing
    bool hangUp = false;              // after `bytes`, the line goes
    std::chrono::milliseconds notBefore{0};
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialModuleFaultTest : public SerialModuleTest,
                              public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SerialModuleFaultTest, PutsOnTheLineWhatTheFaultSays) {
    const FaultCase& c = GetParam();
    SerialModuleConfig config = c.watch == Watch::Hook ? Hooking() : Quiet();
    config.module.faults = test::ParseFaults(c.faults);
    const Clock::time_point started = Clock::now();
    StartModule(config);

    Clock::time_point sent = started;
    if (c.watch != Watch::Hook) {
        for (std::size_t i = 0; i + 1 < c.requests.size(); ++i)
            ASSERT_EQ(Exchange(c.requests[i]), kAck) << c.requests[i];
        sent = Clock::now();
    }
    ASSERT_TRUE(m_client->Open());
    if (c.watch == Watch::Reply)
        m_client->Write(Frame(c.requests.back()));
    if (c.watch == Watch::FlashReport) { // the port stays open for the report, as in the upload
        ASSERT_EQ(SendOnOpenPort(c.requests.back()), kAck);
    }

    if (!c.bytes && !c.hangUp) {
        EXPECT_EQ(m_client->Read(1, c.notBefore + kSilenceWait).bytes, "");
        return;
    }
    const std::string expected = c.bytes.value_or("");
    PtyRead read = m_client->Read(expected.size(), c.notBefore + kReplyWait);
    EXPECT_EQ(read.bytes, expected);
    if (c.hangUp) {
        // The read ends with the line, not at the time-out.
        read = m_client->Read(1, 60s);
        EXPECT_TRUE(read.hungUp);
        EXPECT_EQ(read.bytes, "");
    }
    EXPECT_GE(Clock::now() - sent, c.notBefore);
    if (c.hangUp) {
        EXPECT_TRUE(m_module->HasVanished());
        EXPECT_FALSE(m_module->IsRunning());
        m_client->Close();
        EXPECT_FALSE(m_client->Open()) << "the port is gone";
    } else if (c.watch != Watch::Hook) {
        EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "") << "nothing after the reply";
    }
}

const std::vector<std::string> kWholeUpload = {kHeader, Data(0), test::MakeCountText(1), kEnd};
constexpr auto kFlashDelay = std::chrono::milliseconds(kFlashDelayMs);

INSTANTIATE_TEST_SUITE_P(
    Faults, SerialModuleFaultTest,
    ::testing::Values(
        FaultCase{"NoHook", {"test:silence"}, Watch::Hook, {}, std::nullopt},
        FaultCase{"NoiseInsteadOfTheHook", {"test:noise"}, Watch::Hook, {}, kDefaultNoiseBytes},
        FaultCase{"ChosenNoise", {"test:noise:55AA"}, Watch::Hook, {}, "\x55\xAA\x55\xAA"},
        FaultCase{"NakInsteadOfTheHook", {"test:nak:N"}, Watch::Hook, {}, Nak('N')},
        FaultCase{"LateFirstHook", {"test:late:150"}, Watch::Hook, {}, kHook, false, 150ms},
        FaultCase{
            "VanishAtTheHook", {"test:late:200", "test:vanish"}, Watch::Hook, {}, "", true, 200ms},
        FaultCase{"NakOnTheErase", {"erase:nak:E"}, Watch::Reply, {kHeader}, Nak('E')},
        FaultCase{"HeaderIsRecordZero", {"0:nak:W"}, Watch::Reply, {kHeader}, Nak('W')},
        FaultCase{"NakAlone", {"record:nak"}, Watch::Reply, {kHeader, Data(0)}, "\x15"},
        FaultCase{
            "UnknownLetter", {"1:unknown-letter"}, Watch::Reply, {kHeader, Data(0)}, Nak('X')},
        FaultCase{
            "NeitherAckNorNak", {"record:bad-status:41"}, Watch::Reply, {kHeader, Data(0)}, "\x41"},
        FaultCase{"NoiseInsteadOfTheReply",
                  {"1:noise:0006"},
                  Watch::Reply,
                  {kHeader, Data(0)},
                  std::string("\x00\x06", 2)},
        FaultCase{"Silence", {"erase:silence"}, Watch::Reply, {kHeader}, std::nullopt},
        FaultCase{"HookBeforeTheHeadersReply",
                  {"erase:hook-first"},
                  Watch::Reply,
                  {kHeader},
                  kHook + kAck},
        FaultCase{"HooksAnIntervalApartBeforeTheReply",
                  {"erase:hook-first:3"},
                  Watch::Reply,
                  {kHeader},
                  kHook + kHook + kHook + kAck,
                  false,
                  2 * std::chrono::milliseconds(kHookIntervalMs)},
        FaultCase{"HooksAndNoReply",
                  {"erase:hook-first:2", "erase:silence"},
                  Watch::Reply,
                  {kHeader},
                  kHook + kHook},
        FaultCase{"HookBeforeARecordsNak",
                  {"1:hook-first", "1:nak:F"},
                  Watch::Reply,
                  {kHeader, Data(0)},
                  kHook + Nak('F')},
        FaultCase{"LateReply", {"erase:late:150"}, Watch::Reply, {kHeader}, kAck, false, 150ms},
        FaultCase{"ModulesOwnNakLate",
                  {"record:late:100"},
                  Watch::Reply,
                  {kHeader, test::WithBadChecksum(Data(0))},
                  Nak('F'),
                  false,
                  100ms},
        FaultCase{"VanishMidTransfer",
                  {"2:vanish"},
                  Watch::Reply,
                  {kHeader, Data(0), Data(0x10)},
                  "",
                  true},
        FaultCase{"FlashReportNak",
                  {"flash:nak:F"},
                  Watch::FlashReport,
                  kWholeUpload,
                  Nak('F'),
                  false,
                  kFlashDelay},
        FaultCase{"FlashReportNakAlone",
                  {"flash:nak"},
                  Watch::FlashReport,
                  kWholeUpload,
                  "\x15",
                  false,
                  kFlashDelay},
        FaultCase{"FlashReportNoise",
                  {"flash:noise"},
                  Watch::FlashReport,
                  kWholeUpload,
                  kDefaultNoiseBytes,
                  false,
                  kFlashDelay},
        FaultCase{"FlashReportWithheld",
                  {"flash:silence"},
                  Watch::FlashReport,
                  kWholeUpload,
                  std::nullopt,
                  false,
                  kFlashDelay},
        FaultCase{"FlashReportLate",
                  {"flash:late:100"},
                  Watch::FlashReport,
                  kWholeUpload,
                  kAck,
                  false,
                  kFlashDelay + 100ms},
        FaultCase{"HooksBeforeTheFlashReport",
                  {"flash:hook-first:2"},
                  Watch::FlashReport,
                  kWholeUpload,
                  kHook + kHook + kAck,
                  false,
                  kFlashDelay},
        FaultCase{"VanishInsteadOfTheFlashReport",
                  {"flash:vanish"},
                  Watch::FlashReport,
                  kWholeUpload,
                  "",
                  true,
                  kFlashDelay}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialModuleTest, VanishedModuleTookNothingOfTheRecordAndRefusesToBeTalkedTo) {
    SerialModuleConfig config = Quiet();
    config.module.faults = test::ParseFaults({"2:vanish"});
    StartModule(config);
    ASSERT_EQ(Exchange(kHeader), kAck);
    ASSERT_EQ(Exchange(Data(0x100, 2)), kAck);
    ASSERT_TRUE(m_client->Open());
    m_client->Write(Frame(Data(0x200, 2)));
    EXPECT_TRUE(m_client->Read(1, 60s).hungUp);
    m_client->Close();

    ModuleImage expected;
    expected.Write(0x100, std::vector<std::uint8_t>{0, 1});
    EXPECT_EQ(m_module->GetImage(), expected);
    EXPECT_EQ(m_module->GetRequestCount(), 3u);
    EXPECT_FALSE(m_client->Open());
    EXPECT_EQ(errno, ENOENT);
}

// ---- Line rate ---------------------------------------------------------------------------

constexpr unsigned kBaud = 9600;
// Generous: a module that paced by the wrong unit would wait seconds.
constexpr auto kPacingSlack = 1000ms;

// How long `bytes` take on a line of `baud` bit/s, 10 bits a byte.
Clock::duration LineTime(std::size_t bytes, unsigned baud = kBaud) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        static_cast<std::int64_t>(bytes) * 10'000'000'000 / static_cast<std::int64_t>(baud)));
}

std::string FramesOf(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& record : records)
        bytes += Frame(record);
    return bytes;
}

// 64 bytes of noise, as a fault's argument and as they come on the line.
const std::string kLongNoiseHex = [] {
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += "55AA";
    return hex;
}();
std::string LongNoise(std::size_t times = 1) {
    std::string bytes;
    for (std::size_t i = 0; i < 32 * times; ++i)
        bytes += "\x55\xAA";
    return bytes;
}

struct PacedCase {
    const char* name;
    std::vector<std::string> faults;
    unsigned flashDelayMs;
    std::vector<std::string> before; // exchanged first, untimed
    std::vector<std::string> sent;   // framed, in one write
    std::string bytes;               // what comes back
    // Of those, the bytes that cross the line only after the last frame has come whole
    // (the others leave while it is still on its way).
    std::size_t bytesAfterTheLastFrame;
};

void PrintTo(const PacedCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialModulePacedTest : public SerialModuleTest,
                              public ::testing::WithParamInterface<PacedCase> {};

// The line's time from the first byte written to the last byte read: the frames' bytes one
// after the other, then the bytes sent after the last one.
TEST_P(SerialModulePacedTest, AnswersNoSoonerThanTheBytesCrossTheLine) {
    const PacedCase& c = GetParam();
    SerialModuleConfig config = Quiet();
    config.lineRateBaud = kBaud;
    config.module.flashDelayMs = c.flashDelayMs;
    config.module.faults = test::ParseFaults(c.faults);
    StartModule(config);
    for (const std::string& record : c.before)
        ASSERT_EQ(Exchange(record), kAck) << record;

    const std::string frames = FramesOf(c.sent);
    ASSERT_TRUE(m_client->Open());
    const Clock::time_point started = Clock::now();
    m_client->Write(frames);
    EXPECT_EQ(m_client->Read(c.bytes.size(), kReplyWait).bytes, c.bytes);
    const Clock::duration elapsed = Clock::now() - started;

    const Clock::duration onTheLine = LineTime(frames.size() + c.bytesAfterTheLastFrame);
    EXPECT_GE(elapsed, onTheLine) << "on the line: " << onTheLine.count() << " ns";
    EXPECT_LT(elapsed, onTheLine + kPacingSlack) << "on the line: " << onTheLine.count() << " ns";
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "") << "nothing more";
}

INSTANTIATE_TEST_SUITE_P(
    LineRate, SerialModulePacedTest,
    ::testing::Values(
        PacedCase{"LongRecordThenItsAck", {}, kFlashDelayMs, {kHeader}, {Data(0, 64)}, kAck, 1},
        PacedCase{"LongReplyToAShortFrame",
                  {"erase:noise:" + kLongNoiseHex},
                  kFlashDelayMs,
                  {},
                  {kHeader},
                  LongNoise(),
                  64},
        // The first frame's ACK leaves while the second frame is on its way.
        PacedCase{"FramesInOneWriteCrossOneAfterTheOther",
                  {},
                  kFlashDelayMs,
                  {kHeader},
                  {Data(0, 64), Data(0x40, 64)},
                  kAck + kAck,
                  1},
        // Due at once, the report waits until the end record's ACK has left the line.
        PacedCase{"FlashReportBehindTheAck",
                  {"flash:noise:" + kLongNoiseHex},
                  0,
                  {kHeader, Data(0), test::MakeCountText(1)},
                  {kEnd},
                  kAck + LongNoise(),
                  1 + 64}),
    [](const auto& info) { return std::string(info.param.name); });

// Each hook takes its bytes' time on the line, and the next one comes a whole interval
// after the last one has left it.
TEST_F(SerialModuleTest, PacedHooksTakeTheirTimeOnTheLineAndAnIntervalBetween) {
    SerialModuleConfig config = Hooking();
    config.lineRateBaud = kBaud;
    config.module.faults = test::ParseFaults({"test:noise:" + kLongNoiseHex});
    const Clock::time_point started = Clock::now();
    StartModule(config);
    ASSERT_TRUE(m_client->Open()); // a hook written before the open is discarded: later ones come
    EXPECT_EQ(m_client->Read(128, kReplyWait).bytes, LongNoise(2));
    const Clock::duration elapsed = Clock::now() - started;

    const Clock::duration twoHooks = 2 * LineTime(64) + std::chrono::milliseconds(kHookIntervalMs);
    EXPECT_GE(elapsed, twoHooks);
    EXPECT_LT(elapsed, twoHooks + kPacingSlack);
}

enum class PacedWait { FrameArriving, HookLeaving };

class SerialModulePacedStopTest : public SerialModuleTest,
                                  public ::testing::WithParamInterface<PacedWait> {};

// At 10 bit/s a frame or hook takes seconds on the line: Stop does not wait for it.
TEST_P(SerialModulePacedStopTest, StopEndsAWaitForTheLineAtOnce) {
    const bool hook = GetParam() == PacedWait::HookLeaving;
    SerialModuleConfig config = hook ? Hooking() : Quiet();
    config.lineRateBaud = 10;
    StartModule(config);
    ASSERT_TRUE(m_client->Open());
    if (!hook)
        m_client->Write(Frame(kHeader));
    // Nothing has crossed the line yet: the module is in the middle of its wait.
    if (hook)
        EXPECT_FALSE(m_module->WaitForHooks(1, kSilenceWait));
    else
        EXPECT_FALSE(m_module->WaitForRequests(1, kSilenceWait));

    const Clock::time_point stopping = Clock::now();
    m_module->Stop();
    EXPECT_LT(Clock::now() - stopping, 1000ms);
    EXPECT_FALSE(m_module->IsRunning());
    const PtyRead read = m_client->Read(1, 60s);
    EXPECT_TRUE(read.hungUp);
    EXPECT_EQ(read.bytes, "");
    EXPECT_EQ(m_module->GetRequestCount(), 0u);
    EXPECT_EQ(m_module->GetReplyCount(), 0u);
    EXPECT_EQ(m_module->GetHookCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, SerialModulePacedStopTest,
                         ::testing::Values(PacedWait::FrameArriving, PacedWait::HookLeaving),
                         [](const auto& info) {
                             return std::string(info.param == PacedWait::HookLeaving
                                                    ? "HookLeaving"
                                                    : "FrameArriving");
                         });

// ---- Configuration and life cycle --------------------------------------------------------

TEST_F(SerialModuleTest, LinkLeadsToTheSlaveAndGoesWithTheLine) {
    test::TempDir dir;
    const std::filesystem::path link = dir.Path() / "ttyModule";
    std::filesystem::create_symlink("/nonexistent/stale", link); // left by a killed run
    SerialModuleConfig config = Quiet();
    config.linkPath = link.string();
    StartModule(config);

    EXPECT_EQ(std::filesystem::read_symlink(link), m_module->GetSlavePath());
    PtyTestClient viaLink(link.string());
    EXPECT_EQ(viaLink.Exchange(Frame(kHeader), 1, kReplyWait).bytes, kAck);

    m_module->Stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(m_client->Open()) << "the line is closed";

    const std::filesystem::path file = dir.Path() / "notALink";
    dir.WriteFile("notALink", "keep me");
    config.linkPath = file.string();
    SerialModule blocked(config);
    std::string error;
    EXPECT_FALSE(blocked.Start(error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    EXPECT_EQ(test::ReadWholeFile(file), "keep me");
}

TEST_F(SerialModuleTest, StopHangsUpTheLineAndStartOpensANewOne) {
    SerialModuleConfig config = Quiet();
    config.module.flashDelayMs = 60000;
    StartModule(config);
    for (const std::string& record : kWholeUpload)
        ASSERT_EQ(Exchange(record), kAck);
    ASSERT_TRUE(m_client->Open());

    m_module->Stop(); // does not wait for the minute-long flash report
    EXPECT_TRUE(m_client->Read(1, 60s).hungUp);
    EXPECT_FALSE(m_module->IsRunning());
    EXPECT_FALSE(m_module->HasVanished());
    EXPECT_EQ(m_module->GetFlashReportCount(), 0u);

    std::string error;
    ASSERT_TRUE(m_module->Start(error)) << error;
    PtyTestClient client(m_module->GetSlavePath());
    EXPECT_EQ(client.Exchange(Frame(kHeader), 1, kReplyWait).bytes, kAck);
    EXPECT_EQ(m_module->GetRequestCount(), 5u);
}

// A reset starts the bootloader again on the same line, as its reset button would: the
// flash report still due goes with the old session, and the hook comes again.
TEST_F(SerialModuleTest, ResetHooksAgainOnTheSameLineAndDropsWhatWasDue) {
    SerialModuleConfig config = Hooking();
    config.module.flashDelayMs = 1000;
    StartModule(config);
    const std::string line = m_module->GetSlavePath();
    ASSERT_TRUE(m_client->Open());
    ASSERT_EQ(m_client->Read(1, kReplyWait).bytes, kHook);
    m_client->Write(kAck);
    m_client->Close();
    ASSERT_TRUE(m_module->WaitForHookAnswer(kReplyWait));
    for (const std::string& record : kWholeUpload)
        ASSERT_EQ(Exchange(record), kAck);

    ASSERT_TRUE(m_module->Reset());
    EXPECT_EQ(m_module->GetSlavePath(), line);
    EXPECT_FALSE(m_module->IsHookAnswered());
    ASSERT_TRUE(m_client->Open());
    EXPECT_EQ(m_client->Read(2, kReplyWait).bytes, kHook + kHook);
    m_client->Write(kAck);
    ASSERT_TRUE(m_module->WaitForHookAnswer(kReplyWait));
    m_client->Close();
    ASSERT_TRUE(m_client->Open()); // discards a hook that crossed the answer
    EXPECT_FALSE(m_module->WaitForFlashReports(1, 1500ms)) << "the report due was dropped";
    EXPECT_EQ(m_client->Read(1, kSilenceWait).bytes, "");
    m_client->Close();
    EXPECT_EQ(Exchange(kHeader), kAck);
    EXPECT_EQ(m_module->GetRequestCount(), kWholeUpload.size() + 1) << "the counts carry over";
}

TEST_F(SerialModuleTest, OnlyARunningModuleCanBeReset) {
    SerialModuleConfig config = Quiet();
    config.module.faults = test::ParseFaults({"erase:vanish"});
    StartModule(config);
    ASSERT_TRUE(m_client->Open());
    m_client->Write(Frame(kHeader));
    EXPECT_TRUE(m_client->Read(1, 60s).hungUp);
    m_client->Close();
    EXPECT_FALSE(m_module->Reset()) << "vanished: its line is gone";

    std::string error;
    ASSERT_TRUE(m_module->Start(error)) << error;
    EXPECT_TRUE(m_module->Reset());
    m_module->Stop();
    EXPECT_FALSE(m_module->Reset());
}

TEST_F(SerialModuleTest, RefusesFaultsASerialLineCannotCarryOut) {
    for (const char* text : {"record:other-port", "flash:other-address", "test:oversized"}) {
        SerialModuleConfig config = Quiet();
        config.module.faults = test::ParseFaults({text});
        SerialModule module(config);
        std::string error;
        EXPECT_FALSE(module.Start(error)) << text;
        EXPECT_NE(error.find(text), std::string::npos) << error;
        EXPECT_FALSE(module.IsRunning()) << text;
    }
    SerialModuleConfig noInterval = Hooking();
    noInterval.hookIntervalMs = 0;
    SerialModule module(noInterval);
    std::string error;
    EXPECT_FALSE(module.Start(error));

    SerialModuleConfig config = Quiet();
    config.module.faults = test::ParseFaults({"erase:nak:E"});
    StartModule(config);
    EXPECT_FALSE(m_module->SetFaults(test::ParseFaults({"1:silence", "1:oversized"})));
    EXPECT_EQ(Exchange(kHeader), Nak('E')); // the faults were left as they were
    EXPECT_TRUE(m_module->SetFaults({}));
    EXPECT_EQ(Exchange(kHeader), kAck);
    EXPECT_FALSE(m_module->Start(error));
    EXPECT_EQ(error, "the module is already running");
}

} // namespace
} // namespace quelvar::modulesim

// The bootloader exchange on a real pseudo-terminal, against a line that the test drives
// byte by byte.

#include "seriallink/SerialBootloader.h"

#include "FastSettings.h"
#include "ProgressLog.h"
#include "PtyPeer.h"
#include "link/RecordSending.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/SerialLink.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads frames from the line and answers each with `answer(frame, index)`, on a thread.
class FrameAnswerer {
public:
    using Answer = std::function<std::string(const std::string&, std::size_t)>;

    // The thread copies the answer function but keeps a reference to the line, so the line must
    // outlive this object.
    FrameAnswerer(test::PtyPeer& line, const Answer& answer) {
        m_thread = std::thread([this, &line, answer] {
            std::string frame;
            std::uint8_t byte = 0;
            while (!m_stop) {
                // The short wait bounds how long Stop() blocks in join when the line is silent. A
                // frame received in part is kept across these time-outs.
                if (!line.ReadByte(byte, 20ms))
                    continue;
                frame.push_back(static_cast<char>(byte));
                if (byte != kFrameEnd)
                    continue;
                // Taken before the push, so the first frame has index 0.
                const std::size_t index = m_frames.size();
                m_frames.push_back(frame);
                frame.clear();
                line.Write(answer(m_frames.back(), index));
            }
        });
    }
    ~FrameAnswerer() { Stop(); }

    // The frames received; stops the answerer first.
    std::vector<std::string> Frames() {
        // The thread has to be joined before the frames are read, since they have no lock of their
        // own.
        Stop();
        return m_frames;
    }

private:
    void Stop() {
        m_stop = true;
        // Stop() runs again from the destructor after Frames(), and joining a thread twice would
        // throw.
        if (m_thread.joinable())
            m_thread.join();
    }

    // Set by the thread that stops the answerer and read by the answerer's loop, hence atomic.
    std::atomic<bool> m_stop{false};
    std::vector<std::string> m_frames;
    std::thread m_thread;
};

class SerialBootloaderTest : public testing::Test {
protected:
    // SendFirmware takes its port from the host, not from an argument, so the host has to name the
    // fixture's line.
    void SetUp() override { m_host.comPortIndex = kCom3; }

    // The settings of a serial link whose COM3 is the line.
    SerialSettings LinkSettings() const {
        // A SerialLink is given its resolver through the settings, whereas the functions called
        // directly use m_run. Both must lead to the same line.
        SerialSettings settings = test::FastSerialSettings();
        settings.resolveComPort = test::OnlyComPort(3, m_line.SlavePath());
        return settings;
    }

    test::PtyPeer m_line;
    ComPortRun m_run{test::OnlyComPort(3, m_line.SlavePath())};
    test::ProgressLog m_host;
    // Zero-based, unlike the number 3 given to the resolver above.
    static constexpr int kCom3 = 2;
};

TEST_F(SerialBootloaderTest, TheHookIsAnsweredWithAckThatSurvivesTheClose) {
    // The answer is the last byte before the port closes; closing must not discard it.
    for (int attempt = 0; attempt < 30; ++attempt) {
        // As a bootloader does: the hook again and again until the answer comes (a hook
        // that comes while the port is being opened is discarded with the pending input).
        std::string answer;
        // An assertion that fails in here leaves just the lambda, so the join below is still
        // reached. The loop gives up after 100 hooks, and the main thread reads the answer only
        // after that join.
        std::thread bootloader([&] {
            ASSERT_TRUE(m_line.WaitUntilOpened(5s));
            std::uint8_t byte = 0;
            for (int hook = 0; hook < 100 && answer.empty(); ++hook) {
                m_line.Write("\x07");
                if (m_line.ReadByte(byte, 5ms))
                    answer.assign(1, static_cast<char>(byte)).append(m_line.Read(0ms, 5ms));
            }
        });
        EXPECT_EQ(WaitBootloaderHook(m_run, kCom3, test::FastSerialSettings()), REPLY_ACK);
        bootloader.join();
        EXPECT_EQ(answer, "\x06") << "attempt " << attempt;
    }
}

TEST_F(SerialBootloaderTest, AnyOtherFirstByteEndsTheHookWaitAtOnceWithoutAnswer) {
    SerialSettings settings = test::FastSerialSettings();
    settings.hookTimeoutMs = 5000;
    std::thread noise([&] {
        ASSERT_TRUE(m_line.WaitUntilOpened(5s));
        // Input pending while the port is being opened is discarded, so the bytes are held back
        // until the open is likely to be over. The hook byte directly behind 0xFF must not rescue
        // the wait.
        std::this_thread::sleep_for(50ms);
        m_line.Write("\xFF\x07");
    });
    const auto start = Clock::now();
    LinkCause cause;
    EXPECT_EQ(WaitBootloaderHook(m_run, kCom3, settings, &cause), REPLY_NONE);
    // The time-out was raised to 5000 ms, so ending within a second shows that the wrong byte
    // itself ended the wait.
    EXPECT_LT(Clock::now() - start, 1s);
    noise.join();
    EXPECT_EQ(cause.kind, CauseKind::Unexpected);
    EXPECT_EQ(cause.byte, std::optional<unsigned char>(0xFF));
    EXPECT_EQ(cause.device, m_line.SlavePath());
    EXPECT_EQ(m_line.Read(100ms), "");
}

TEST_F(SerialBootloaderTest, NoHookIsNoReplyAfterTheTimeOut) {
    const auto start = Clock::now();
    LinkCause cause;
    EXPECT_EQ(WaitBootloaderHook(m_run, kCom3, test::FastSerialSettings(), &cause), REPLY_NONE);
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(cause.kind, CauseKind::TimedOut);
    // A time-out is not a failed system call, so there is no error number to report.
    EXPECT_EQ(cause.error, 0);
}

TEST_F(SerialBootloaderTest, ARecordIsFramedExactlyAndTheReplyDecoded) {
    // A hex escape swallows all hex digits after it, so "\x15F" would be a single escape; the
    // letters A, C, E and F therefore need a literal of their own, while N and w don't. An unknown
    // reason letter such as the lower-case w gives a plain NAK. The first byte decides: "F\x06" is
    // a NAK although an ACK follows.
    const struct {
        std::string reply;
        ModuleReply expected;
    } cases[] = {
        {"\x06", REPLY_ACK},
        {"\x15N", REPLY_BUSY},
        {"\x15"
         "F",
         REPLY_BAD_FORMAT},
        {"\x15"
         "C",
         REPLY_BAD_COUNT},
        {"\x15w", REPLY_NAK},
        {"\x07", REPLY_NAK},
        {"F\x06", REPLY_NAK},
        {"\x15"
         "A",
         REPLY_BAD_ADDRESS},
    };
    const std::string record = "S3090000000001020304EC";
    for (const auto& c : cases) {
        // A new answerer per case starts with an empty frame list. Bytes a case leaves unread,
        // such as the \x06 after F, don't reach the next one, because opening the port discards
        // pending input.
        FrameAnswerer module(m_line, [&](const std::string&, std::size_t) { return c.reply; });
        EXPECT_EQ(SerialSendRecord(m_run, kCom3, record, 300), c.expected) << c.reply;
        EXPECT_EQ(module.Frames(), std::vector<std::string>{"\x02" + record + "\x03"});
    }
}

// A hook byte still in flight from the bootloader can precede the header's reply only: the
// port was last closed right after the hook's answer.
TEST_F(SerialBootloaderTest, OnlyTheHeadersReplySkipsHookBytesBeforeIt) {
    // For "\x07\x06" the header skips the hook byte and finds the ACK, but a record takes 0x07 as
    // its reply and reports a NAK. Skipping ends at the first other byte, so in "\x07F\x06" the F
    // counts and the ACK behind it is not reached.
    const struct {
        std::string reply;
        ModuleReply header;
        ModuleReply record;
    } cases[] = {
        {"\x07\x06", REPLY_ACK, REPLY_NAK},
        {"\x07\x07\x07\x15"
         "E",
         REPLY_ERASE_FAILED, REPLY_NAK},
        {"\x15\x07", REPLY_NAK, REPLY_NAK}, // a reason letter is never skipped
        {"\x07"
         "F\x06",
         REPLY_NAK, REPLY_NAK},
    };
    const std::string header = "S0030000FC";
    for (const auto& c : cases) {
        FrameAnswerer module(m_line, [&](const std::string&, std::size_t) { return c.reply; });
        EXPECT_EQ(SerialSendHeader(m_run, kCom3, header, 300), c.header)
            << testing::PrintToString(c.reply);
        // Sends the same text as the header call, so a different result comes from the function
        // used and not from the content.
        EXPECT_EQ(SerialSendRecord(m_run, kCom3, header, 300), c.record)
            << testing::PrintToString(c.reply);
        EXPECT_EQ(module.Frames(), std::vector<std::string>(2, "\x02" + header + "\x03"));
    }
}

// Hook bytes without end do not lengthen the wait for the header's reply, however fast
// they come.
TEST_F(SerialBootloaderTest, AFloodOfHookBytesEndsTheHeadersWaitAtItsTimeOut) {
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        ASSERT_TRUE(m_line.WaitUntilOpened(5s));
        const std::string hooks(256, '\x07');
        // The limit of 5 s ends the flood even if the hook bytes do stretch the wait; the send can
        // then return and the test fails instead of hanging.
        while (!stop && Clock::now() - start < 5s) {
            // Zero means the line took nothing, so the thread pauses instead of spinning until the
            // reader has made room.
            if (m_line.WriteAvailable(hooks) == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    LinkCause cause;
    EXPECT_EQ(SerialSendHeader(m_run, kCom3, "S0030000FC", 300, &cause), REPLY_NONE);
    const auto elapsed = Clock::now() - start;
    stop = true;
    flood.join();
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 2s) << "the hook bytes stretched the time-out";
    EXPECT_EQ(cause.kind, CauseKind::TimedOut) << CauseKindName(cause.kind);
}

// Kept at the protocol's record time-out: a NAK whose letter never comes costs two reads.
TEST_F(SerialBootloaderTest, RealTimeoutNakWithoutLetterIsNakAfterTwoReadTimeOuts) {
    FrameAnswerer module(m_line, [](const std::string&, std::size_t) { return "\x15"; });
    const auto start = Clock::now();
    EXPECT_EQ(SerialSendRecord(m_run, kCom3, "S0030000FC", SerialSettings().recordTimeoutMs),
              REPLY_NAK);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 1001ms); // the first read ends at the NAK, the second at its time-out
    EXPECT_LT(elapsed, 3s);
}

TEST_F(SerialBootloaderTest, FirmwareStopsAtTheRefusedRecordWithProgressAfterEachAck) {
    const std::vector<std::string> texts = {"S3090000000001020304EC", "S3090000000405060708D8",
                                            "S5030002FA", "S70500000000FA"};
    UploadRecords records;
    for (const std::string& text : texts)
        records.AddOwned(text);
    {
        // The inner scope ends this answerer before the next one starts; two of them on one line
        // would take bytes from each other's frames.
        FrameAnswerer module(m_line, [](const std::string&, std::size_t index) {
            // Index 2 is the third record, which the message below counts from one as #3. Two ACKs
            // came before it, so progress reaches 2 and then goes back to 0.
            return index == 2 ? std::string("\x15"
                                            "C")
                              : std::string("\x06");
        });
        SerialLink link(LinkSettings());
        const LinkResult failed = SendFirmware(link, m_host, records).failed;
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->reply, REPLY_BAD_COUNT);
        EXPECT_EQ(failed->report.boxText,
                  "Record #3 (S5030002FA) does not correspond to number of received records");
        EXPECT_EQ(m_host.calls, (std::vector<std::string>{"range 4", "pos 1", "pos 2", "pos 0"}));
        EXPECT_EQ(module.Frames().size(), 3u) << "nothing after the refused record";
    }
    {
        FrameAnswerer module(m_line, [](const std::string&, std::size_t) { return "\x06"; });
        // The log is shared by both uploads, so the calls of the refused one must go before the
        // comparison.
        m_host.calls.clear();
        SerialLink link(LinkSettings());
        EXPECT_FALSE(SendFirmware(link, m_host, records).failed.has_value());
        EXPECT_EQ(m_host.calls, (std::vector<std::string>{"range 4", "pos 1", "pos 2", "pos 3",
                                                          "pos 4", "pos 0"}));
        const std::vector<std::string> frames = module.Frames();
        ASSERT_EQ(frames.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(frames[i], "\x02" + texts[i] + "\x03");
    }
}

TEST_F(SerialBootloaderTest, AnEmptyListOpensNoPort) {
    m_host.comPortIndex = 3; // COM4 stands for no device: an open would fail
    SerialLink link(LinkSettings());
    EXPECT_FALSE(SendFirmware(link, m_host, UploadRecords()).failed.has_value());
    // Even without records the range is set and the position reset.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"range 0", "pos 0"}));
}

TEST_F(SerialBootloaderTest, TheFlashingWaitSendsNothingAndTakesTheModulesReport) {
    std::thread report([&] {
        ASSERT_TRUE(m_line.WaitUntilOpened(5s));
        // Keeps the report clear of the open, which would discard it, and well inside the 2000 ms
        // allowed for flashing.
        std::this_thread::sleep_for(100ms);
        m_line.Write("\x15W");
    });
    SerialSettings settings = test::FastSerialSettings();
    settings.flashTimeoutMs = 2000;
    EXPECT_EQ(SerialWaitFlashResult(m_run, kCom3, settings), REPLY_WRITE_FAILED);
    report.join();
    // The wait for the flash result must only listen: a byte written by it would show up here.
    EXPECT_EQ(m_line.Read(100ms), "");
}

TEST_F(SerialBootloaderTest, APortHeldByAnotherProgramFailsEveryStepWithoutWriting) {
    const int holder = ::open(m_line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    UploadRecords records;
    records.AddOwned("S70500000000FA");
    SerialLink link(LinkSettings());
    LinkCause cause;
    // Only this call is given the cause, so the checks on it at the end describe the hook wait and
    // not the later steps.
    EXPECT_EQ(WaitBootloaderHook(m_run, kCom3, test::FastSerialSettings(), &cause),
              REPLY_PORT_ERROR);
    EXPECT_EQ(SerialSendRecord(m_run, kCom3, "S0030000FC", 300), REPLY_PORT_ERROR);
    const LinkResult sending = SendFirmware(link, m_host, records).failed;
    ASSERT_TRUE(sending.has_value());
    EXPECT_EQ(sending->reply, REPLY_PORT_ERROR);
    // The port failure replaces the usual "Record #..." text, since no record was sent.
    EXPECT_EQ(sending->report.boxText, "Can not open port COM3...") << "the first record";
    EXPECT_EQ(SerialWaitFlashResult(m_run, kCom3, test::FastSerialSettings()), REPLY_PORT_ERROR);
    ::close(holder);
    EXPECT_EQ(cause.kind, CauseKind::PortInUse);
    EXPECT_EQ(cause.error, EBUSY);
    EXPECT_EQ(cause.call, "open");
    EXPECT_EQ(cause.device, m_line.SlavePath());
    EXPECT_EQ(m_line.Read(100ms), "");
}

TEST_F(SerialBootloaderTest, AModuleThatVanishesMidTransferEndsTheStepAtOnce) {
    FrameAnswerer module(m_line, [](const std::string&, std::size_t) { return ""; });
    std::thread unplug([&] {
        EXPECT_TRUE(m_line.WaitUntilOpened(5s));
        std::this_thread::sleep_for(100ms);
        // Called for its side effect: it joins the answerer, so no other thread is reading the
        // line while it is taken away.
        module.Frames();
        m_line.Vanish();
    });
    const auto start = Clock::now();
    LinkCause cause;
    EXPECT_EQ(SerialSendRecord(m_run, kCom3, "S0030000FC", 5000, &cause), REPLY_NONE);
    // The send was given 5000 ms, so a return within 2 s can't be its time-out.
    EXPECT_LT(Clock::now() - start, 2s);
    unplug.join();
    EXPECT_EQ(cause.kind, CauseKind::DeviceGone) << CauseKindName(cause.kind);
    EXPECT_NE(cause.error, 0);
    EXPECT_EQ(cause.device, m_line.SlavePath());
}

TEST_F(SerialBootloaderTest, AComNameThatStandsForNoDeviceIsNoDevice) {
    LinkCause cause;
    // Index 0 is COM1, while the run's resolver knows just COM3. No path is found, so the cause
    // carries an empty device.
    EXPECT_EQ(WaitBootloaderHook(m_run, 0, test::FastSerialSettings(), &cause), REPLY_PORT_ERROR);
    EXPECT_EQ(cause.kind, CauseKind::NoDevice);
    EXPECT_EQ(cause.device, "");
    EXPECT_EQ(m_line.Read(50ms), "");
}

} // namespace
} // namespace quelvar

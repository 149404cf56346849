// Exchanges with the module over real UDP sockets on loopback, against peers that answer
// byte for byte as each test needs.

#include "FastSettings.h"
#include "ProgressLog.h"
#include "ScriptedPeer.h"
#include "UdpTestClient.h"
#include "link/RecordSending.h"
#include "netlink/NetworkCommands.h"
#include "netlink/NetworkLink.h"
#include "netlink/UdpSocket.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace quelvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScriptedPeer;
using test::UdpTestClient;

// ASCII ACK as a one-byte datagram. Built with a count and a character, so it stays a std::string
// that a scripted answer can return as it is.
const std::string kAck = std::string(1, '\x06');

// The explicit length of 5 keeps the four zero bytes, where a plain C-string constructor would
// stop after the first byte. The letter lands at offset 5, so Nak('E') is the six bytes 15 00 00
// 00 00 45.
std::string Nak(char letter) {
    return std::string("\x15\0\0\0\0", 5) + letter;
}

// True when nothing holds the port, so that the exchange has closed its socket.
bool PortIsFree(std::uint16_t port) {
    UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Zeroed, so sin_addr is the wildcard address: the bind then fails if a socket on any local
    // address still has the port, not only one on loopback.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    return ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

TEST(NetworkExchangeTest, ASilentModuleEndsTheExchangeAtTheTimeOutCountedFromOpen) {
    UdpTestClient module; // bound and silent: loopback would otherwise refuse at once
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    const auto start = Clock::now();
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_NONE);
    const auto elapsed = Clock::now() - start;
    // The lower bound shows that the wait is not cut short; the upper one is wide, so that a busy
    // machine does not fail the test.
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 2s);

    // No waiting is needed: the request was sent before the time-out began to run down, so it is
    // already queued in the module's socket.
    const std::optional<test::ReceivedDatagram> request = module.Receive(0ms);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->bytes, "TEST");
    EXPECT_EQ(request->fromPort, settings.localPort);
    EXPECT_TRUE(PortIsFree(settings.localPort));
}

TEST(NetworkExchangeTest, RepliesFromAnyoneButTheModulePortAndAddressAreIgnored) {
    UdpTestClient otherPort;
    UdpTestClient otherAddress("127.0.0.2");
    // Stays silent, so that an ACK can come only from the strangers and a wrongly accepted one
    // shows as REPLY_ACK.
    ScriptedPeer module([&](const std::string&, std::size_t) -> std::optional<std::string> {
        return std::nullopt;
    });
    NetworkSettings settings = test::FastNetworkSettings(module.Port());
    std::thread strangers([&] {
        // Gives TestLink time to bind its port. Sent earlier, the datagrams would be dropped by
        // the system and the test would pass without testing the filter; 50ms is still well inside
        // the wait.
        std::this_thread::sleep_for(50ms);
        otherPort.SendTo(settings.localPort, kAck);
        otherAddress.SendTo(settings.localPort, kAck);
    });
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_NONE);
    strangers.join();
}

TEST(NetworkExchangeTest, AStrangersDatagramDoesNotEndTheWaitForTheModulesReply) {
    UdpTestClient stranger;
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    std::thread peers([&] {
        // The request's arrival proves that the exchange has bound its port, so the stranger's
        // datagram cannot come too early and be lost.
        const std::optional<test::ReceivedDatagram> request = module.Receive(1000ms);
        stranger.SendTo(settings.localPort, Nak('F'));
        // Keeps the order certain: the stranger's refusal is there first, the module's second.
        std::this_thread::sleep_for(30ms);
        if (request)
            module.SendTo(request->fromPort, Nak('A'));
    });
    // The two refusals differ on purpose: the stranger's 'F' would decode to REPLY_BAD_FORMAT, so
    // only the module's 'A' can give this result.
    EXPECT_EQ(SendRecord("S0030000FC", "127.0.0.1", settings, 1000), REPLY_BAD_ADDRESS);
    peers.join();
}

TEST(NetworkExchangeTest, ReplyLengthDecidesBetweenDecodingAndNoReply) {
    // Ten bytes is the longest reply that is decoded, and the first byte alone makes it an ACK. An
    // empty datagram is still a reply in UDP: it leaves the buffer all zeroes, which is no ACK and
    // therefore a plain NAK.
    const struct {
        std::string reply;
        ModuleReply expected;
    } cases[] = {
        {std::string(10, '\x06'), REPLY_ACK},
        {std::string(11, '\x06'), REPLY_NONE}, // longer than any reply: never decoded
        {std::string(1500, '\x06'), REPLY_NONE},
        {"\x15", REPLY_NAK}, // reads zeroed bytes, not left-overs
        {"", REPLY_NAK},
        {Nak('E'), REPLY_ERASE_FAILED},
    };
    for (const auto& c : cases) {
        // A new peer for each case, destroyed at the end of the pass, so its thread is joined
        // before `c` moves on to the next row.
        ScriptedPeer module([&](const std::string&, std::size_t) { return c.reply; });
        const NetworkSettings settings = test::FastNetworkSettings(module.Port());
        const auto start = Clock::now();
        EXPECT_EQ(TestLink(settings, "127.0.0.1"), c.expected) << c.reply.size() << " bytes";
        // Below the 300ms that a silent module takes, so an oversized reply must have ended the
        // wait and not merely been skipped until the time-out.
        EXPECT_LT(Clock::now() - start, 250ms) << "a reply of any length ends the wait";
    }
}

TEST(NetworkExchangeTest, SocketErrorsWhenTheExchangeCannotBeSetUp) {
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());

    UdpTestClient holder("0.0.0.0", settings.localPort); // another program holds the port
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_SOCKET_ERROR);
    EXPECT_FALSE(module.Receive(50ms)) << "nothing may be sent";

    // New settings with another local port, because `holder` still has the first one. With the old
    // port the same REPLY_SOCKET_ERROR would come from the bind and say nothing about the
    // addresses.
    const NetworkSettings free = test::FastNetworkSettings(module.Port());
    // Only a full dotted quad is accepted: "localhost" is not looked up, short or overlong forms
    // are not completed or cut, and the wildcard address is no destination.
    for (const char* address : {"0.0.0.0", "", "1.2.3", "256.1.1.1", "localhost", "1.2.3.4.5"})
        EXPECT_EQ(TestLink(free, address), REPLY_SOCKET_ERROR) << '"' << address << '"';
    EXPECT_FALSE(module.Receive(50ms));
}

// On loopback the system answers a datagram to an unbound port with ICMP "port unreachable", which
// a connected UDP socket reports as an error. The exchange ends on it and does not sit out its
// time-out.
TEST(NetworkExchangeTest, NothingListeningOnLoopbackIsNoReplyAtOnce) {
    const NetworkSettings settings = test::FastNetworkSettings(test::FreeUdpPort());
    const auto start = Clock::now();
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_NONE);
    EXPECT_LT(Clock::now() - start, 250ms);
}

// Every way an exchange gets no reply from the module carries its cause; a reply from the
// module, even a refusal, carries none.
TEST(NetworkExchangeTest, AnExchangeWithoutTheModulesReplySaysWhy) {
    UdpTestClient silent;
    ScriptedPeer oversized([](const std::string&, std::size_t) { return std::string(11, 'x'); });
    ScriptedPeer refusing([](const std::string&, std::size_t) { return Nak('E'); });
    const std::uint16_t nobody = test::FreeUdpPort();
    NetworkSettings held = test::FastNetworkSettings(silent.Port());
    const UdpTestClient holder("0.0.0.0", held.localPort);
    // `error` is 0 for the time-out, since no system call failed there. The overlong reply and the
    // bad addresses carry EMSGSIZE and EINVAL, but with kinds of their own and not SystemError.
    const struct {
        const char* name;
        NetworkSettings settings;
        const char* address;
        ModuleReply reply;
        CauseKind kind;
        int error;
        const char* call;
    } rows[] = {
        {"silent module", test::FastNetworkSettings(silent.Port()), "127.0.0.1", REPLY_NONE,
         CauseKind::TimedOut, 0, "receive"},
        {"nothing listens", test::FastNetworkSettings(nobody), "127.0.0.1", REPLY_NONE,
         CauseKind::Refused, ECONNREFUSED, "receive"},
        {"reply too long", test::FastNetworkSettings(oversized.Port()), "127.0.0.1", REPLY_NONE,
         CauseKind::Unexpected, EMSGSIZE, "receive"},
        {"local port held", held, "127.0.0.1", REPLY_SOCKET_ERROR, CauseKind::PortInUse, EADDRINUSE,
         "bind"},
        {"address of zeroes", held, "0.0.0.0", REPLY_SOCKET_ERROR, CauseKind::BadAddress, EINVAL,
         "connect"},
        {"not an address", test::FastNetworkSettings(silent.Port()), "localhost",
         REPLY_SOCKET_ERROR, CauseKind::BadAddress, EINVAL, "connect"},
        {"module's refusal", test::FastNetworkSettings(refusing.Port()), "127.0.0.1",
         REPLY_ERASE_FAILED, CauseKind::None, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled beforehand, so that the refusal row proves that TestLink clears an old cause: it
        // must come back as None, 0 and an empty call.
        LinkCause cause = SystemCause(EIO, "left over from before");
        EXPECT_EQ(TestLink(row.settings, row.address, &cause), row.reply);
        EXPECT_EQ(cause.kind, row.kind) << CauseKindName(cause.kind);
        EXPECT_EQ(cause.error, row.error);
        EXPECT_EQ(cause.call, row.call);
    }
}

TEST(NetworkExchangeTest, ExchangesInARowBindTheSameLocalPortAgain) {
    ScriptedPeer module([](const std::string&, std::size_t) { return kAck; });
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_ACK) << i;
    // One request per exchange: a link test that is answered sends its "TEST" once.
    EXPECT_EQ(module.Requests().size(), 3u);
}

// Whoever looks at this process's open files (lsof, ss -p, a loader naming a serial port's
// holder) holds each one for the moment of the look: the socket of the exchange before,
// closed just then, may keep the port a little longer than its close. The next exchange
// still binds it.
TEST(NetworkExchangeTest, ThePortIsBoundAgainWhileAnotherThreadLooksAtTheOpenFiles) {
    const std::uint16_t port = test::FreeUdpPort();
    std::atomic<bool> stop{false};
    // stat follows the /proc link and so holds the open file for a moment. A new descriptor takes
    // the lowest free number, so the exchange's socket falls within the 64 that are looked at.
    std::thread looker([&stop] {
        struct stat file {};
        while (!stop)
            for (int fd = 0; fd < 64; ++fd)
                ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &file);
    });
    int failed = 0;
    for (int exchange = 0; exchange < 30000; ++exchange) {
        // Closed at the end of each pass, so the next pass binds a port let go just before.
        // Nothing is sent, so remote port 9 needs no listener.
        CUdpSocket socket;
        if (!socket.Open(port, "127.0.0.1", 9, 1000))
            ++failed;
    }
    // Must come before the join, or the looker would loop for ever and the join never return.
    // Failures are only counted in the loop, so control always gets here.
    stop = true;
    looker.join();
    EXPECT_EQ(failed, 0);
}

// A port let go within moments of the bind is taken; one held for good fails the
// exchange (the "local port held" row above).
TEST(NetworkExchangeTest, APortLetGoAMomentLaterIsTaken) {
    const std::uint16_t port = test::FreeUdpPort();
    // Held in an optional so that the other thread can close the socket with reset(); this thread
    // leaves `holder` alone until the join.
    std::optional<UdpTestClient> holder(std::in_place, "0.0.0.0", port);
    std::thread letGo([&holder] {
        std::this_thread::sleep_for(5ms);
        holder.reset();
    });
    CUdpSocket socket;
    // A bind made at once meets the held port, so Open has to try again for a while before it
    // gives up with PortInUse.
    EXPECT_TRUE(socket.Open(port, "127.0.0.1", 9, 1000)) << CauseKindName(socket.Failure().kind);
    letGo.join();
}

TEST(NetworkExchangeTest, ADatagramThatCameWhileNoExchangeWasOpenIsNeverTaken) {
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    module.SendTo(settings.localPort, kAck); // nobody bound: dropped by the system
    // Had the early ACK been kept for the exchange, this would be REPLY_ACK.
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_NONE);
}

TEST(NetworkExchangeTest, AReplyWaitingWhenTheTimeOutHasPassedIsStillTaken) {
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    CUdpSocket socket;
    ASSERT_TRUE(socket.Open(settings.localPort, "127.0.0.1", module.Port(), 50));
    ASSERT_TRUE(socket.SendText("TEST"));
    const std::optional<test::ReceivedDatagram> request = module.Receive(1000ms);
    ASSERT_TRUE(request);
    module.SendTo(request->fromPort, Nak('N'));
    // Twice the 50ms given to Open, so the deadline has passed while the reply lies in the
    // socket's queue. Receive has to look there once before it reports a time-out.
    std::this_thread::sleep_for(100ms);
    ReplyBuffer reply;
    // Six bytes: the status, four zeroes and the letter at offset 5.
    ASSERT_EQ(socket.Receive(reply), std::optional<std::size_t>(6));
    EXPECT_EQ(DecodeReply(reply), REPLY_BUSY);
}

// A wait that watches a cancellation request goes in slices; a reply that comes after some
// of them is the module's answer, with no cause left from the slices that ended empty.
TEST(NetworkExchangeTest, AReplyAfterSeveralSlicesOfACancellableWaitHasNoCause) {
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    CUdpSocket socket;
    ASSERT_TRUE(socket.Open(settings.localPort, "127.0.0.1", module.Port(), 2000));
    ASSERT_TRUE(socket.SendText("TEST"));
    const std::optional<test::ReceivedDatagram> request = module.Receive(1000ms);
    ASSERT_TRUE(request);
    std::thread late([&module, port = request->fromPort] {
        // Four check intervals let several slices end empty, yet stay far from the 2000ms time-out
        // if the interval is short.
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * kCancelCheckIntervalMs));
        module.SendTo(port, Nak('N'));
    });
    // Never raised: passing it is enough to make the wait go in slices.
    const CancelRequest neverRequested;
    ReplyBuffer reply;
    const std::optional<std::size_t> length = socket.Receive(reply, &neverRequested);
    // Joined before the assertion below: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    late.join();
    ASSERT_EQ(length, std::optional<std::size_t>(6));
    EXPECT_EQ(DecodeReply(reply), REPLY_BUSY);
    EXPECT_EQ(socket.Failure().kind, CauseKind::None);
}

UploadRecords ListOf(const std::vector<std::string>& texts) {
    UploadRecords records;
    for (const std::string& text : texts)
        records.AddOwned(text);
    return records;
}

// The sending step over a network link that has found the module: its "TEST" is the
// module's first request, and each record's answer is `answer(record, index)` with the
// records counted from 0.
class SendingOverTheNetwork {
public:
    // `answer` is captured by copy, since the peer's thread calls it long after the constructor's
    // argument is gone. Request 0 is the link test, so record n is request n + 1 and the
    // subtraction cannot wrap.
    explicit SendingOverTheNetwork(const ScriptedPeer::Answer& answer)
        : m_module([answer](const std::string& request, std::size_t index) {
              return index == 0 ? std::optional<std::string>(kAck) : answer(request, index - 1);
          }),
          m_link(test::FastNetworkSettings(m_module.Port())) {
        // Runs the link test, so the "TEST" is used up before any Send. An empty result means that
        // the module was found.
        EXPECT_FALSE(m_link.FindModule(progress).has_value());
    }

    // An empty result means that every record was acknowledged; otherwise it holds the reply, the
    // report and the cause of the failure.
    LinkResult Send(const UploadRecords& records) {
        return SendFirmware(m_link, progress, records).failed;
    }

    // The records the module received, without the link test's "TEST".
    std::vector<std::string> Records() const {
        // A copy, so erasing the first entry leaves the peer's own list as it was. ASSERT cannot
        // be used in a function that returns a value, hence the separate check before the erase.
        std::vector<std::string> requests = m_module.Requests();
        EXPECT_FALSE(requests.empty());
        if (!requests.empty())
            requests.erase(requests.begin());
        return requests;
    }

    test::ProgressLog progress;

private:
    // Must stay declared before m_link: members are built in the order of declaration, and
    // m_link's settings need this peer's port.
    ScriptedPeer m_module;
    NetworkLink m_link;
};

TEST(SendFirmwareTest, SendsInOrderAndStopsAtTheRefusedRecord) {
    const std::vector<std::string> texts = {"S3090000000001020304EC", "S3090000000405060708D8",
                                            "S5030002FA", "S70500000000FA"};
    // Index 2 is the third record, which the message counts from 1 as "Record #3".
    SendingOverTheNetwork sending(
        [](const std::string&, std::size_t index) { return index == 2 ? Nak('C') : kAck; });
    const LinkResult failed = sending.Send(ListOf(texts));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reply, REPLY_BAD_COUNT);
    EXPECT_EQ(failed->report.boxText,
              "Record #3 (S5030002FA) does not correspond to number of received records");
    // Each acknowledged record shows its own index: records 0 and 1 give "pos 0" and "pos 1". The
    // refused one gives none, and the last "pos 0" is the reset that also follows a failure.
    EXPECT_EQ(sending.progress.calls,
              (std::vector<std::string>{"range 4", "pos 0", "pos 1", "pos 0"}));
    // Leaves time for a wrongly sent fourth record to arrive; without the pause the check could
    // pass too early.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sending.Records(), (std::vector<std::string>{texts[0], texts[1], texts[2]}));
}

TEST(SendFirmwareTest, AllAcknowledgedEndsAtPositionZeroWithoutEverShowingTheMaximum) {
    const std::vector<std::string> texts = {"S3090000000001020304EC", "S5030001FB",
                                            "S70500000000FA"};
    SendingOverTheNetwork sending([](const std::string&, std::size_t) { return kAck; });
    EXPECT_FALSE(sending.Send(ListOf(texts)).has_value());
    // With three records the indices end at 2, so the range's maximum of 3 is never reached before
    // the reset.
    EXPECT_EQ(sending.progress.calls,
              (std::vector<std::string>{"range 3", "pos 0", "pos 1", "pos 2", "pos 0"}));
    EXPECT_EQ(sending.Records(), texts);
}

TEST(SendFirmwareTest, ASilentModuleStopsTheSendingWithNoReply) {
    SendingOverTheNetwork sending(
        [](const std::string&, std::size_t index) -> std::optional<std::string> {
            if (index == 0)
                return kAck;
            return std::nullopt;
        });
    const LinkResult failed = sending.Send(ListOf({"S5030001FB", "S5030001FB", "S70500000000FA"}));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reply, REPLY_NONE);
    EXPECT_EQ(failed->report.reasonLine, "Firmware sending -> No response from module");
    // The acknowledged record and the unanswered one, each sent once: no repeat after the
    // time-out, and the third is never sent.
    EXPECT_EQ(sending.Records().size(), 2u);
}

TEST(SendFirmwareTest, AnEmptyListSendsNothing) {
    SendingOverTheNetwork sending([](const std::string&, std::size_t) { return kAck; });
    EXPECT_FALSE(sending.Send(UploadRecords()).has_value());
    // The single "pos 0" is the closing reset, which comes even when there are no records.
    EXPECT_EQ(sending.progress.calls, (std::vector<std::string>{"range 0", "pos 0"}));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sending.Records().empty());
}

TEST(WaitFlashResultTest, TakesTheModulesOwnReportAndSendsNothing) {
    UdpTestClient module;
    const NetworkSettings settings = test::FastNetworkSettings(module.Port());
    std::thread report([&] {
        // Lets WaitFlashResult bind the port first; a report sent before that would be lost.
        std::this_thread::sleep_for(100ms);
        module.SendTo(settings.localPort, kAck);
    });
    EXPECT_EQ(WaitFlashResult("127.0.0.1", settings, 2000), REPLY_ACK);
    report.join();
    EXPECT_FALSE(module.Receive(50ms)) << "the flashing wait must not send";

    // The first report was used up, so a second wait ends at its own 100ms with no reply.
    EXPECT_EQ(WaitFlashResult("127.0.0.1", settings, 100), REPLY_NONE);
    EXPECT_FALSE(module.Receive(50ms));
}

// Kept at the protocol's own time-out: the link test waits one second, no less.
TEST(NetworkRealTimeoutTest, LinkTestWaitsTheFullSecondForASilentModule) {
    UdpTestClient module;
    // Default settings with only the ports replaced, so the time-out is the real one and not the
    // shortened one of the other tests.
    NetworkSettings settings;
    settings.localPort = test::FreeUdpPort();
    settings.remotePort = module.Port();
    const auto start = Clock::now();
    EXPECT_EQ(TestLink(settings, "127.0.0.1"), REPLY_NONE);
    EXPECT_GE(Clock::now() - start, 1000ms);
}

// The cause of a failed sending is that of the record that failed, not of one before it.
TEST(NetworkExchangeTest, TheCauseOfAFailedSendingIsThatOfItsLastRecord) {
    SendingOverTheNetwork sending(
        [](const std::string&, std::size_t index) -> std::optional<std::string> {
            if (index == 0)
                return kAck;
            return std::nullopt;
        });
    // The first record succeeds and leaves no cause, the second times out; a cause kept from the
    // first would show as None below.
    const LinkResult failed = sending.Send(ListOf({"S3090000000001020304EC", "S5030001FB"}));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reply, REPLY_NONE);
    EXPECT_EQ(failed->report.boxText, "No response from module during firmware sending");
    EXPECT_EQ(failed->cause.kind, CauseKind::TimedOut);
}

} // namespace
} // namespace quelvar

// quelvar-module-sim run as a separate process, as a demonstration or a script runs it.

#include "ChildProcess.h"
#include "PtyTestClient.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "posix/UniqueFd.h"
#include "seriallink/PortUse.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the simulator's executable as a child process and checks it only from outside: exit
// codes, printed text, UDP replies and bytes on a serial line. Runs that end by themselves go
// through test::RunProcess; serving runs use RunningProgram, whose output is read while the
// program works. Those tests first wait for the line that announces the port or device, take the
// address from it where they need it, and only then connect. They end with a signal, the line
// "stopped" and Wait for the exit code.
extern char** environ;

namespace quelvar {
namespace {

using namespace std::chrono_literals;

// The build passes this path as a string literal. It must be a path and not a bare name, because
// posix_spawn does not search PATH.
const std::string kProgram = QUELVAR_MODULE_SIM_PATH;

// The program running beside the test, its standard output and error read line by line
// through a pipe; killed and reaped if the test leaves it running.
class RunningProgram {
public:
    // A failure to create the pipe or to start the program leaves m_pid at -1 and is reported only
    // by Started(), so a test asserts that before anything else.
    explicit RunningProgram(std::vector<std::string> args) {
        args.insert(args.begin(), kProgram);
        int pipeFds[2];
        // With O_CLOEXEC the program does not inherit these two descriptors; the copies made by
        // dup2 below do not carry the flag and stay open in it.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        m_output = UniqueFd(pipeFds[0]);
        // Closed when the constructor returns, which leaves the write end to the child. Once the
        // child exits, read therefore reports the end of the output and ReadLine need not wait out
        // its time.
        UniqueFd writeEnd(pipeFds[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Output and errors share one pipe, so the test sees them in the order in which they were
        // written.
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);
        // These pointers lead into the strings of args, which must not change from here until the
        // spawn has returned.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and leaves the pid unspecified on failure, so m_pid
        // is set back to -1.
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~RunningProgram() {
        // Wait sets m_pid to -1, so a program the test has already reaped is not signalled again.
        // SIGKILL cannot be caught, so the Wait below does not depend on the program's
        // cooperation.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }

    bool Started() const { return m_pid > 0; }

    // The next line of output without its line end, or nothing when none comes in time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
        // One deadline for the whole call: output that arrives in pieces does not extend it.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Text already buffered is served before the clock is looked at, since one read may
            // have brought several lines.
            const std::size_t lineEnd = m_pending.find('\n');
            if (lineEnd != std::string::npos) {
                std::string line = m_pending.substr(0, lineEnd);
                m_pending.erase(0, lineEnd + 1);
                return line;
            }
            // Rounded up, so that a remainder of 0.4 ms becomes a poll of 1 ms instead of counting
            // as expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{m_output.Get(), POLLIN, 0};
            // A time-out or an interrupted poll goes round again, and the check of the time left
            // decides whether to give up.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_output.Get(), buffer, sizeof buffer);
            // The output has ended or cannot be read. Text without a line end stays in m_pending
            // and is not returned.
            if (n <= 0)
                return std::nullopt;
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Lines until one contains `text`; that line, or nothing when it does not come in time.
    std::optional<std::string> WaitForLine(const std::string& text) {
        // The 2 s apply to each line, not to the whole search. Lines that do not match are
        // consumed, so successive calls must ask for lines in the order in which the program
        // prints them.
        while (std::optional<std::string> line = ReadLine(2000ms))
            if (line->find(text) != std::string::npos)
                return line;
        return std::nullopt;
    }

    // For use after Started() and before Wait(), while m_pid names the child: kill takes -1 to
    // mean every process the caller may signal.
    void Signal(int signal) const { ::kill(m_pid, signal); }

    // The exit code, or -1 when the program did not exit normally.
    int Wait() {
        int status = 0;
        // A signal that interrupts the wait is no result; waitpid is called again.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once reaped, the number may be given to another process, so it is forgotten here and the
        // destructor leaves it alone.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    UniqueFd m_output;
    // Bytes read from the pipe but not yet returned as lines.
    std::string m_pending;
};

TEST(ModuleSimProgramTest, HelpDocumentsEveryOption) {
    const test::ProcessResult result = test::RunProcess({kProgram, "udp", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option :
         {"--address",      "--port",     "--report-port",  "--flash-base",    "--flash-size",
          "--flash-delay",  "--image",    "--fault",        "--other-address", "--other-port",
          "--reply-length", "WHERE",      "unknown-letter", "bad-status",      "silence",
          "late:MS",        "other-port", "other-address",  "oversized",       "SIGTERM",
          "noise",          "empty"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(ModuleSimProgramTest, SerialHelpDocumentsEveryOption) {
    const test::ProcessResult result = test::RunProcess({kProgram, "serial", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option :
         {"--link",         "--hook-interval", "--line-rate", "--flash-base", "--flash-size",
          "--flash-delay",  "--image",         "--fault",     "WHERE",        "nak[:L]",
          "unknown-letter", "bad-status",      "silence",     "late:MS",      "noise",
          "vanish",         "hook-first",      "0x07",        "0x15",         "SIGTERM"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    // The serial help must not mix in the other mode's options.
    EXPECT_EQ(result.out.find("--port"), std::string::npos) << "a UDP option";
}

TEST(ModuleSimProgramTest, VersionIsTheProjectVersion) {
    const test::ProcessResult result = test::RunProcess({kProgram, "--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "quelvar-module-sim " QUELVAR_PROJECT_VERSION "\n");
}

// The reference a script compares the module's image with: two runs of data, the later
// record at a lower address, the count and end records writing nothing.
TEST(ModuleSimProgramTest, ImagePrintsWhatAWholeUploadOfTheFileLeaves) {
    test::TempDir dir;
    // The record at 0x100 holds 4 bytes and so ends at 0x103; the one at 0x104 continues it, and
    // the two print as one run, A0A1A2A3B0B1.
    const std::string file = dir.WriteFile(
        "app.S19", "S0030000FC\r\n" + test::MakeDataRecord(0x100, 4, 0xA0) + "\r\n" +
                       test::MakeDataRecord(0x10, 2, 0x01) + "\r\n" +
                       test::MakeDataRecord(0x104, 2, 0xB0) + "\r\nS70500000000FA\r\n");
    test::ProcessResult result = test::RunProcess({kProgram, "image", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "00000010 0102\n00000100 A0A1A2A3B0B1\n");

    // The bytes 03 00 00 add up to 03, whose complement is FC, so FD is a wrong checksum. Standard
    // output must then stay empty, so that a script does not take a partial image for the
    // reference.
    const std::string bad = dir.WriteFile("bad.S19", "S0030000FD\r\n");
    result = test::RunProcess({kProgram, "image", bad});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("is not a valid firmware file"), std::string::npos) << result.err;
}

// Exit code 2 stands for a wrong command line, 1 for a run that failed. Among the rows, 0xFFFFFF00
// + 0x1000 passes the end of the 32-bit space, 70000 exceeds the highest port, 65535, and some
// faults or options belong to the other mode only.
TEST(ModuleSimProgramTest, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"udp", "--fault", "record:explode"},
             {"udp", "--reply-length", "11"},
             {"udp", "--flash-base", "0xFFFFFF00", "--flash-size", "0x1000"},
             {"udp", "--port", "70000"},
             {"udp", "--fault", "3:vanish"},
             {"serial", "--fault", "record:other-port"},
             {"serial", "--fault", "test:noise:07"},
             {"serial", "--hook-interval", "0"},
             {"serial", "--line-rate", "fast"},
             {"serial", "--line-rate", "-9600"},
             {"serial", "--port", "11"},
         }) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        const test::ProcessResult result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_FALSE(result.err.empty()) << ::testing::PrintToString(args);
    }
}

TEST(ModuleSimProgramTest, PortThatCannotBeBoundFailsWithTheReason) {
    // Keeps its port bound until the test ends, so the program is certain to find it taken.
    test::UdpTestClient holder;
    const test::ProcessResult result = test::RunProcess(
        {kProgram, "udp", "--address", "127.0.0.1", "--port", std::to_string(holder.Port())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot bind 127.0.0.1:" + std::to_string(holder.Port())),
              std::string::npos)
        << result.err;
}

class ModuleSimProgramStopTest : public ::testing::TestWithParam<int> {};

TEST_P(ModuleSimProgramStopTest, ServesPrintsEachRequestAndReplyAndStopsCleanlyOnSignal) {
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the number is
    // known only from the line the program prints.
    RunningProgram program(
        {"udp", "--address", "127.0.0.1", "--port", "0", "--fault", "record:nak:A"});
    ASSERT_TRUE(program.Started());
    const std::optional<std::string> listening = program.WaitForLine("listening on 127.0.0.1:");
    ASSERT_TRUE(listening.has_value());
    const std::size_t portAt = listening->find("127.0.0.1:") + 10;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening->substr(portAt)));
    EXPECT_TRUE(program.WaitForLine("fault record:nak:A").has_value());

    test::UdpTestClient client;
    client.SendTo(port, "TEST");
    const std::optional<test::ReceivedDatagram> reply = client.Receive(2000ms);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->bytes[0], 0x06);
    const std::string from = "127.0.0.1:" + std::to_string(client.Port());
    // ReadLine instead of WaitForLine: the request and its reply must be the very next two lines,
    // with nothing between them.
    EXPECT_EQ(program.ReadLine(2000ms), "<- " + from + " link test: TEST");
    EXPECT_EQ(program.ReadLine(2000ms), "-> " + from + " link test: ACK");

    client.SendTo(port, "S0030000FC");
    ASSERT_TRUE(client.Receive(2000ms).has_value());
    // A count of zero is right after a header alone, so the module itself would acknowledge it;
    // the NAK in the log comes from the fault.
    client.SendTo(port, "S5030000FC");
    ASSERT_TRUE(client.Receive(2000ms).has_value());
    EXPECT_TRUE(
        program.WaitForLine("-> " + from + " record #1: NAK 'A' (fault; the module's answer: ACK)")
            .has_value());

    program.Signal(GetParam());
    EXPECT_TRUE(program.WaitForLine("stopped").has_value());
    EXPECT_EQ(program.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ModuleSimProgramStopTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// The slave's path from the line "... serial line on /dev/pts/N (link ...), ...".
std::string SlavePathOf(const std::string& line) {
    // 15 is the length of "serial line on ". The path runs to the next blank or comma, so
    // "/dev/pts/7 (link ...)" gives "/dev/pts/7". The line must contain that text, which callers
    // ensure by finding it with WaitForLine.
    const std::size_t start = line.find("serial line on ") + 15;
    return line.substr(start, line.find_first_of(" ,", start) - start);
}

class ModuleSimSerialProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ModuleSimSerialProgramTest, ServesTheLinePrintsEachEventAndStopsCleanlyOnSignal) {
    test::TempDir dir;
    const std::filesystem::path link = dir.Path() / "ttyModule";
    // The fault names record 1, so the header, record 0, still gets its ACK.
    RunningProgram program(
        {"serial", "--link", link.string(), "--hook-interval", "20", "--fault", "1:nak:A"});
    ASSERT_TRUE(program.Started());
    const std::optional<std::string> serving = program.WaitForLine("serial line on ");
    ASSERT_TRUE(serving.has_value());
    EXPECT_NE(serving->find("(link " + link.string() + "), hook every 20 ms"), std::string::npos)
        << *serving;
    EXPECT_EQ(std::filesystem::read_symlink(link), SlavePathOf(*serving));
    EXPECT_TRUE(program.WaitForLine("fault 1:nak:A").has_value());
    // The far end of the line, not a program on this computer that holds the port.
    EXPECT_FALSE(FindPortUsers({SlavePathOf(*serving)}).front().has_value());

    test::PtyTestClient client(link.string());
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.Read(1, 2000ms).bytes, "\x07");
    client.Write("\x06");
    client.Close();
    // More hooks may have been logged before the answer arrived; the two waits skip over them.
    EXPECT_TRUE(program.WaitForLine("-> hook #").has_value());
    EXPECT_TRUE(program.WaitForLine("<- hook answered: ACK").has_value());
    EXPECT_FALSE(FindPortUsers({SlavePathOf(*serving)}).front().has_value())
        << "nor while the loader has the port closed";

    // The hook has been answered and no longer adds lines to the log, so the header's two lines
    // can be expected as the very next ones.
    EXPECT_EQ(client.Exchange(test::Frame("S0030000FC"), 1, 2000ms).bytes, "\x06");
    EXPECT_EQ(program.ReadLine(2000ms), "<- header (record #0): S0030000FC");
    EXPECT_EQ(program.ReadLine(2000ms), "-> header (record #0): ACK");
    // Two bytes are read, the NAK and its letter. The literal is split because "\x15A" would be
    // taken as one hexadecimal escape.
    EXPECT_EQ(client.Exchange(test::Frame("S5030000FC"), 2, 2000ms).bytes, "\x15"
                                                                           "A");
    EXPECT_EQ(program.ReadLine(2000ms), "<- record #1: S5030000FC");
    EXPECT_EQ(program.ReadLine(2000ms), "-> record #1: NAK 'A' (fault; the module's answer: ACK)");

    program.Signal(GetParam());
    EXPECT_TRUE(program.WaitForLine("stopped").has_value());
    EXPECT_EQ(program.Wait(), 0);
    // Checked only after Wait, when the program has ended and must have taken its link with it.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(Signals, ModuleSimSerialProgramTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// --line-rate reaches the module: at 1200 bit/s the header's frame of 12 bytes takes
// 100 ms on the line, and its ACK another 8.3 ms.
TEST(ModuleSimProgramTest, SerialLineRatePacesTheLine) {
    test::TempDir dir;
    const std::filesystem::path link = dir.Path() / "ttyModule";
    // The silenced hook keeps the line free, so the first byte read is the ACK and no hook adds to
    // the measured time.
    RunningProgram program(
        {"serial", "--link", link.string(), "--line-rate", "1200", "--fault", "test:silence"});
    ASSERT_TRUE(program.Started());
    const std::optional<std::string> serving = program.WaitForLine("serial line on ");
    ASSERT_TRUE(serving.has_value());
    EXPECT_NE(serving->find("line rate 1200 bit/s"), std::string::npos) << *serving;

    test::PtyTestClient client(link.string());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Exchange(test::Frame("S0030000FC"), 1, 2000ms).bytes, "\x06");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The lower bound is the 100 ms of the frame plus the 8.3 ms of the ACK, rounded down. The
    // upper one allows a second more for a busy machine.
    EXPECT_GE(elapsed, 108ms);
    EXPECT_LT(elapsed, 1108ms);

    program.Signal(SIGTERM);
    EXPECT_TRUE(program.WaitForLine("stopped").has_value());
    EXPECT_EQ(program.Wait(), 0);
}

TEST(ModuleSimProgramTest, SerialModuleThatVanishedStillStopsCleanly) {
    test::TempDir dir;
    const std::filesystem::path link = dir.Path() / "ttyModule";
    // Without a hook on the line, nothing comes before the header, and the header is the request
    // at which the erase fault strikes.
    RunningProgram program(
        {"serial", "--link", link.string(), "--fault", "test:silence", "--fault", "erase:vanish"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLine("serial line on ").has_value());

    test::PtyTestClient client(link.string());
    // The minute is only a bound: the read ends as soon as the line hangs up.
    const test::PtyRead reply = client.Exchange(test::Frame("S0030000FC"), 1, 60000ms);
    EXPECT_TRUE(reply.hungUp);
    EXPECT_TRUE(program.WaitForLine("header (record #0): the module vanishes (fault)").has_value());
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the port is gone";

    // The process outlives its vanished module, so it still has to react to the signal and exit
    // with 0.
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.WaitForLine("stopped").has_value());
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
} // namespace quelvar

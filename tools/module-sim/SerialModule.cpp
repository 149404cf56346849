#include "module-sim/SerialModule.h"

#include "module-sim/EventText.h"
#include "module-sim/ModuleSession.h"
#include "module-sim/ModuleThread.h"
#include "module-sim/OutgoingQueue.h"
#include "module-sim/PseudoTerminal.h"
#include "platform/SystemError.h"
#include "posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar::modulesim {

namespace {

// Where the system gives no watch on the port's opens (PseudoTerminal.h): how long to
// leave a line that nobody has open before reading it again.
constexpr auto kIdleLineRetry = std::chrono::milliseconds(2);

// How long Reset waits for the module's thread, which serves the line at once.
constexpr auto kResetWait = std::chrono::seconds(10);

// The bytes of an answer on the line: the noise, or the status and, for a NAK that has
// one, the reason letter.
std::string LineBytes(const Answer& answer) {
    if (answer.empty)
        return {}; // refused on a serial line (FaultUnsupportedReason); nothing to send
    if (!answer.noise.empty())
        return std::string(answer.noise.begin(), answer.noise.end());
    std::string bytes(1, static_cast<char>(answer.status));
    if (answer.status == kReplyNak && answer.reason != 0)
        bytes += static_cast<char>(answer.reason);
    return bytes;
}

const Answer kHook{kHookByte, 0, 0, {}};

// How long `bytes` take on a line of `baud` bit/s, 10 bits a byte (8N1), rounded up.
SteadyClock::duration LineTime(std::size_t bytes, unsigned baud) {
    constexpr std::uint64_t kBitNanoseconds = 10'000'000'000; // 10 bits a byte, in ns
    const std::uint64_t nanoseconds = (bytes * kBitNanoseconds + baud - 1) / baud;
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)));
}

// ppoll's time-out until `when` (zero once it has passed; none without one): finer than
// poll's milliseconds, since a paced byte takes microseconds.
const timespec* TimeLeft(std::optional<SteadyClock::time_point> when, timespec& left) {
    if (!when)
        return nullptr;
    const auto nanoseconds =
        std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(*when - SteadyClock::now()),
                 std::chrono::nanoseconds::zero());
    left.tv_sec = static_cast<time_t>(nanoseconds.count() / 1'000'000'000);
    left.tv_nsec = static_cast<long>(nanoseconds.count() % 1'000'000'000);
    return &left;
}

std::string HookText(const Answer& answer) {
    return answer == kHook ? "BEL" : AnswerText(answer);
}

// A symbolic link to the slave, removed only while it still leads there.
class SlaveLink {
public:
    bool Create(const std::string& path, const std::string& target, std::string& error) {
        Remove();
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode)) {
                error = path + " exists and is not a symbolic link";
                return false;
            }
            ::unlink(path.c_str());
        }
        if (::symlink(target.c_str(), path.c_str()) != 0) {
            error = "cannot link " + path + " to " + target + ": " + ErrorText(errno);
            return false;
        }
        m_path = path;
        m_target = target;
        return true;
    }

    void Remove() {
        if (m_path.empty())
            return;
        char target[256];
        const ssize_t length = ::readlink(m_path.c_str(), target, sizeof target);
        if (length >= 0 && std::string(target, static_cast<std::size_t>(length)) == m_target)
            ::unlink(m_path.c_str());
        m_path.clear();
    }

    ~SlaveLink() { Remove(); }

private:
    std::string m_path;
    std::string m_target;
};

// Bytes to send, or to withhold, when their time has come.
struct LineReply : Outgoing {
    bool vanish = false;
    bool hook = false;          // the bootloader's hook, not a reply
    std::size_t hooksFirst = 0; // hook bytes still to send before the reply (a fault)
    // With a line rate: when it fell due on the line, when that is earlier than the
    // module's thread got to it (the reply to a frame is due as the frame has come whole).
    std::optional<SteadyClock::time_point> due = std::nullopt;
};

// With a line rate: a write whose bytes are crossing the line, carried out at `done`.
struct Transmission {
    SteadyClock::time_point done;
    LineReply reply;
};

ModuleConfig WithoutLinkTestRequest(ModuleConfig module) {
    module.linkTestRequest = false;
    return module;
}

} // namespace

struct SerialModule::State {
    explicit State(SerialModuleConfig settings)
        : config(std::move(settings)),
          session(WithoutLinkTestRequest(config.module), Transport::Serial, config.keepRequestLog,
                  config.imagePath, config.onEvent) {}

    // Module thread.
    void Serve();
    bool ReadLine(char* buffer, std::size_t size);
    void Take(const char* bytes, std::size_t count);
    bool HoldFrame();
    void TakeArrivedFrame();
    void HandleFrame(std::optional<SteadyClock::time_point> arrived);
    void EndHook(const std::string& why);
    void Dispatch(LineReply reply, unsigned delayMs);
    void SendDue();
    void SendHook();
    void Due(const LineReply& reply);
    void Send(LineReply reply);
    void Finish(const LineReply& reply);
    void SendHookFirst(LineReply reply);
    void ClearPacing();
    void Write(const std::string& bytes, const std::string& what);
    void Vanish(const std::string& what);
    void ResetBootloader();
    // When the hook is first due after Start or a reset; none when it is not sent.
    std::optional<SteadyClock::time_point> FirstHook(const SessionState& shared) const;

    SerialModuleConfig config;
    ModuleSession session;
    // Guarded by the session's lock.
    bool hookAnswered = false;
    bool vanished = false;
    std::string slavePath;
    std::uint64_t resetsAsked = 0;
    std::uint64_t resetsDone = 0;

    // Readable while a reset is asked. Made by the first Start and kept for the module's
    // whole life, so that Reset never writes to a descriptor that Stop is closing.
    UniqueFd resetAsk;

    // Owned by Start/Stop while the thread is not running, by the thread while it runs.
    PseudoTerminal line;
    SlaveLink link;
    OutgoingQueue<LineReply> pending;
    std::optional<SteadyClock::time_point> nextHook; // while the hook is being sent
    bool hookSilenceReported = false;
    bool portClosed = false; // the line reported that nobody has the port open
    std::optional<SteadyClock::time_point> lineIdleUntil; // without a watch on the opens
    bool inFrame = false;
    bool frameTooLong = false;
    std::string frame;
    // With a line rate (lineRateBaud), the line's time:
    SteadyClock::time_point frameStartedAt;              // when the frame's 0x02 was read
    std::size_t frameBytes = 0;                          // from its 0x02 on, dropped ones included
    std::optional<SteadyClock::time_point> frameArrives; // a frame read whole, taken then
    std::string unread;                                  // bytes read after that frame
    std::deque<Transmission> sending;                    // in the order they fell due
    SteadyClock::time_point lineFreeAt;                  // the last write has left the line
    ModuleThread thread;
};

void SerialModule::State::Serve() {
    char buffer[4096];
    while (line.IsOpen()) {
        std::optional<SteadyClock::time_point> wakeAt;
        const auto wakeBy = [&wakeAt](std::optional<SteadyClock::time_point> when) {
            if (when && (!wakeAt || *when < *wakeAt))
                wakeAt = when;
        };
        wakeBy(nextHook);
        wakeBy(pending.NextDue());
        wakeBy(lineIdleUntil);
        wakeBy(frameArrives);
        if (!sending.empty())
            wakeBy(sending.front().done);
        // While the port is closed the master only reports the hang-up; the next open of
        // the port is what wakes the module then. While a frame is still on its way, what
        // follows it waits in the line.
        pollfd fds[4] = {{portClosed || frameArrives ? -1 : line.Master(), POLLIN, 0},
                         {static_cast<int>(thread.Wake().Handle()), POLLIN, 0},
                         {line.OpenWatch(), POLLIN, 0},
                         {resetAsk.Get(), POLLIN, 0}};
        timespec left{};
        if (::ppoll(fds, 4, TimeLeft(wakeAt, left), nullptr) < 0 && errno != EINTR) {
            session.Halt("ppoll: " + ErrorText(errno));
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[3].revents != 0)
            ResetBootloader();
        if (fds[2].revents != 0) {
            line.TakeOpens();
            portClosed = false;
        }
        if (lineIdleUntil && *lineIdleUntil <= SteadyClock::now()) {
            lineIdleUntil.reset();
            portClosed = false;
        }
        if (frameArrives && *frameArrives <= SteadyClock::now())
            TakeArrivedFrame();
        // Bytes first: a hook answer that has come must stop the hook that is due now.
        if (fds[0].revents != 0 && !ReadLine(buffer, sizeof buffer)) {
            portClosed = true;
            if (line.OpenWatch() < 0)
                lineIdleUntil = SteadyClock::now() + kIdleLineRetry;
        }
        SendDue();
    }
}

// Reads what the line holds, up to a frame that is still on its way. False when the line
// cannot be read now; data that came just before a hang-up is still read first.
bool SerialModule::State::ReadLine(char* buffer, std::size_t size) {
    // A reply to what was read may close the line (vanish).
    while (line.IsOpen() && !frameArrives) {
        const ssize_t count = ::read(line.Master(), buffer, size);
        if (count > 0) {
            Take(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (count < 0 && errno != EIO)
            session.Emit("!! read: " + ErrorText(errno));
        return false; // EIO: nobody has the port open
    }
    return true;
}

void SerialModule::State::Take(const char* bytes, std::size_t count) {
    std::string outside;
    const auto reportOutside = [&] {
        if (!outside.empty())
            session.Emit("<- outside a frame, ignored: " + Printable(outside));
        outside.clear();
    };
    for (std::size_t i = 0; i < count && line.IsOpen(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == kFrameStart) {
            reportOutside();
            if (inFrame)
                session.Emit("<- frame started again: " + std::to_string(frame.size()) +
                             " bytes dropped: " + Printable(frame));
            if (nextHook)
                EndHook("   hook ended by a frame (no answer came)");
            inFrame = true;
            frameTooLong = false;
            frame.clear();
            frameBytes = 1;
            if (config.lineRateBaud != 0)
                frameStartedAt = SteadyClock::now();
        } else if (!inFrame) {
            if (byte == kReplyAck && nextHook) {
                reportOutside();
                session.Change([this](SessionState&) { hookAnswered = true; });
                EndHook("<- hook answered: ACK");
            } else {
                outside += static_cast<char>(byte);
            }
        } else if (byte == kFrameEnd) {
            inFrame = false;
            ++frameBytes;
            if (HoldFrame()) {
                unread.assign(bytes + i + 1, count - i - 1);
                return;
            }
            HandleFrame(std::nullopt);
        } else {
            ++frameBytes;
            if (frame.size() < kLongestFrame)
                frame += static_cast<char>(byte);
            else
                frameTooLong = true;
        }
    }
    reportOutside();
}

// With a line rate: true when the frame just read whole could not have crossed the line
// yet; it is taken at frameArrives.
bool SerialModule::State::HoldFrame() {
    if (config.lineRateBaud == 0)
        return false;
    const SteadyClock::time_point arrives =
        frameStartedAt + LineTime(frameBytes, config.lineRateBaud);
    if (arrives <= SteadyClock::now())
        return false;
    frameArrives = arrives;
    return true;
}

// The held frame has crossed the line: it is answered, then what came after it is read.
void SerialModule::State::TakeArrivedFrame() {
    const SteadyClock::time_point arrived = *frameArrives;
    frameArrives.reset();
    HandleFrame(arrived);
    const std::string after = std::move(unread);
    unread.clear();
    if (line.IsOpen())
        Take(after.data(), after.size());
}

void SerialModule::State::EndHook(const std::string& why) {
    nextHook.reset();
    session.Emit(why);
}

// `arrived`: when a held frame came whole; none when it has just been read.
void SerialModule::State::HandleFrame(std::optional<SteadyClock::time_point> arrived) {
    // A frame cut short is longer than any record, so its kept part is refused as well.
    ModuleSession::Handled handled = session.Handle(frame, "");
    const Decision& decision = handled.decision;

    const std::string name = RequestName(decision);
    if (session.Tracing())
        session.Emit("<- " + name + ": " + Printable(frame) + (frameTooLong ? " (cut short)" : ""));

    LineReply reply{ReplyOutgoing(decision, name), decision.reply.vanish};
    reply.hooksFirst = decision.reply.hooksFirst;
    if (decision.reply.delayMs == 0)
        reply.due = arrived;
    Dispatch(std::move(reply), decision.reply.delayMs);

    if (decision.flashReport) {
        LineReply report{
            FlashReportOutgoing(*decision.flashReport, std::move(handled.imageToFlash)),
            decision.flashReport->vanish};
        report.hooksFirst = decision.flashReport->hooksFirst;
        if (report.answer != std::optional(Answer{}))
            report.note = " (fault; the module's report: ACK)";
        session.Emit("   flashing: report due in " + std::to_string(decision.flashReport->delayMs) +
                     " ms");
        Dispatch(std::move(report), decision.flashReport->delayMs);
    }
}

void SerialModule::State::Dispatch(LineReply reply, unsigned delayMs) {
    pending.Dispatch(std::move(reply), delayMs, session,
                     [this](const LineReply& now) { Due(now); });
}

void SerialModule::State::SendDue() {
    while (line.IsOpen()) {
        const std::optional<LineReply> due = pending.TakeDue();
        if (!due)
            break;
        Due(*due);
    }
    if (line.IsOpen() && nextHook && *nextHook <= SteadyClock::now())
        SendHook();
    while (line.IsOpen() && !sending.empty() && sending.front().done <= SteadyClock::now()) {
        const LineReply crossed = std::move(sending.front().reply);
        sending.pop_front();
        Finish(crossed);
    }
}

void SerialModule::State::SendHook() {
    const auto [hook, number] = session.Read([](const SessionState& shared) {
        return std::pair(shared.behaviour.LinkReply(kHook), shared.hookCount + 1);
    });
    LineReply reply;
    reply.answer = hook.answer;
    reply.what = "hook #" + std::to_string(number);
    reply.vanish = hook.vanish;
    reply.hook = true;
    if (hook.answer && *hook.answer != kHook)
        reply.note = " (fault; the module's hook: " + HookText(kHook) + ")";
    Send(std::move(reply));
    // Not due again while it is still on the line: Finish sets the next one.
    if (nextHook && !sending.empty())
        nextHook = lineFreeAt + std::chrono::milliseconds(config.hookIntervalMs);
}

// A reply or report whose time has come: the module flashes now, and the bytes go out.
void SerialModule::State::Due(const LineReply& reply) {
    if (reply.flashReport && reply.image)
        session.Flash(*reply.image, ModuleSession::ReportCount::ByTransport);
    Send(reply);
}

// At once, or with a line rate once the bytes have crossed the line behind those sent
// before them.
void SerialModule::State::Send(LineReply reply) {
    if (config.lineRateBaud == 0) {
        Finish(reply);
        return;
    }
    std::size_t bytes = reply.vanish || !reply.answer ? 0 : LineBytes(*reply.answer).size();
    if (reply.hooksFirst > 0)
        bytes = LineBytes(kHook).size(); // the reply's own bytes are sent after the hooks
    const SteadyClock::time_point from = reply.due ? *reply.due : SteadyClock::now();
    lineFreeAt = std::max(from, lineFreeAt) + LineTime(bytes, config.lineRateBaud);
    sending.push_back({lineFreeAt, std::move(reply)});
}

// The bytes go on the line (or are withheld, or the module vanishes instead), and are
// counted.
void SerialModule::State::Finish(const LineReply& reply) {
    if (reply.hooksFirst > 0) {
        SendHookFirst(reply);
        return;
    }
    if (reply.vanish) {
        Vanish(reply.what);
    } else if (!reply.answer && !reply.hook) {
        session.Emit("   " + reply.what + ": nothing sent (fault: silence)");
    } else if (!reply.answer) {
        if (!hookSilenceReported)
            session.Emit("   " + reply.what +
                         ": nothing sent (fault: silence), nor will the next ones be");
        hookSilenceReported = true;
    } else {
        Write(LineBytes(*reply.answer), reply.what);
        if (session.Tracing())
            session.Emit("-> " + reply.what + ": " +
                         (reply.hook ? HookText(*reply.answer) : AnswerText(*reply.answer)) +
                         reply.note);
    }
    if (!reply.hook) {
        session.Count(reply.flashReport ? &SessionState::flashReportCount
                                        : &SessionState::replyCount);
        return;
    }
    // A full interval between two hooks, however late this one went out.
    if (nextHook)
        nextHook = SteadyClock::now() + std::chrono::milliseconds(config.hookIntervalMs);
    session.Count(&SessionState::hookCount);
}

// One of the hook bytes a fault sends before the reply; the reply follows the last one at
// once, and the others one hook interval apart.
void SerialModule::State::SendHookFirst(LineReply reply) {
    Write(LineBytes(kHook), "hook before " + reply.what);
    if (session.Tracing())
        session.Emit("-> hook before " + reply.what + ": BEL (fault)");
    reply.due.reset();
    if (--reply.hooksFirst == 0) {
        Send(std::move(reply));
        return;
    }
    reply.image.reset(); // a flash report's module has flashed already (Due)
    pending.Postpone(std::move(reply), std::chrono::milliseconds(config.hookIntervalMs));
}

// A reset, a vanish, Stop or Start: nothing is on its way in either direction.
void SerialModule::State::ClearPacing() {
    frameArrives.reset();
    unread.clear();
    sending.clear();
    lineFreeAt = {};
}

void SerialModule::State::Write(const std::string& bytes, const std::string& what) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(line.Master(), bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // Full: nobody has read the line for a long time.
            session.Emit(
                "!! " + what + ": " + std::to_string(bytes.size() - written) +
                " bytes not sent: " + (count < 0 ? ErrorText(errno) : "the line takes none"));
            return;
        }
    }
}

std::optional<SteadyClock::time_point>
SerialModule::State::FirstHook(const SessionState& shared) const {
    if (!config.sendHook)
        return std::nullopt;
    return SteadyClock::now() +
           std::chrono::milliseconds(shared.behaviour.LinkReply(kHook).delayMs);
}

void SerialModule::State::ResetBootloader() {
    std::uint64_t asks = 0;
    while (::read(resetAsk.Get(), &asks, sizeof asks) < 0 && errno == EINTR) {
    }
    // What came before the reset is gone with it, like a hook answer the loader wrote just
    // before it closed the port: it must not answer the hook that follows.
    char dropped[256];
    for (;;) {
        const ssize_t count = line.IsOpen() ? ::read(line.Master(), dropped, sizeof dropped) : 0;
        if (count <= 0 && !(count < 0 && errno == EINTR))
            break;
    }
    pending.Clear();
    ClearPacing();
    inFrame = false;
    frameTooLong = false;
    frame.clear();
    hookSilenceReported = false;
    session.Change([this](SessionState& shared) {
        nextHook = FirstHook(shared);
        hookAnswered = false;
        resetsDone = resetsAsked;
    });
    session.Emit("   reset: the bootloader starts again");
}

void SerialModule::State::Vanish(const std::string& what) {
    session.Emit("   " + what + ": the module vanishes (fault): the line is closed");
    // Set before the line goes, so that whoever sees the hang-up sees the state.
    session.Change([this](SessionState& shared) {
        vanished = true;
        shared.running = false;
    });
    link.Remove();
    line.Close();
    pending.Clear();
    ClearPacing();
    nextHook.reset();
}

SerialModule::SerialModule(SerialModuleConfig config)
    : m_state(std::make_unique<State>(std::move(config))) {}

SerialModule::~SerialModule() {
    Stop();
}

bool SerialModule::Start(std::string& error) {
    State& state = *m_state;
    if (IsRunning()) {
        error = "the module is already running";
        return false;
    }
    Stop(); // a thread that ended (error, vanish) is joined and its line closed
    if (state.config.hookIntervalMs == 0) {
        error = "the hook interval is at least 1 ms";
        return false;
    }
    if (std::string reason = state.session.UnsupportedReason(state.session.GetFaults());
        !reason.empty()) {
        error = std::move(reason);
        return false;
    }

    if (!state.resetAsk.IsValid())
        state.resetAsk.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state.resetAsk.IsValid()) {
        error = "eventfd: " + ErrorText(errno);
        return false;
    }
    if (!state.thread.Prepare(error) || !state.line.Open(error))
        return false;
    if (!state.config.linkPath.empty() &&
        !state.link.Create(state.config.linkPath, state.line.SlavePath(), error)) {
        state.line.Close();
        return false;
    }
    state.inFrame = false;
    state.frame.clear();
    state.ClearPacing();
    state.hookSilenceReported = false;
    state.portClosed = false;
    state.lineIdleUntil.reset();
    state.nextHook.reset();
    state.session.Change([&state](SessionState& shared) {
        state.nextHook = state.FirstHook(shared);
        state.hookAnswered = false;
        state.slavePath = state.line.SlavePath();
        state.vanished = false;
        shared.running = true;
    });
    if (!state.thread.Start([&state] { state.Serve(); }, error)) {
        state.session.Change([&state](SessionState& shared) {
            shared.running = false;
            state.link.Remove();
            state.line.Close();
        });
        return false;
    }
    return true;
}

void SerialModule::Stop() {
    State& state = *m_state;
    if (!state.thread.Stop())
        return;
    state.pending.Clear();
    state.ClearPacing();
    state.line.Close();
    state.link.Remove();
    state.session.Change([](SessionState& shared) { shared.running = false; });
}

bool SerialModule::Reset() {
    State& state = *m_state;
    std::uint64_t ask = 0;
    bool running = false;
    // Asked under the lock that Stop and a vanish take to end the run: the thread is there
    // to see the ask, or the module is not running.
    state.session.Change([&state, &ask, &running](SessionState& shared) {
        running = shared.running;
        if (running)
            ask = ++state.resetsAsked;
    });
    if (!running)
        return false;
    const std::uint64_t one = 1;
    while (::write(state.resetAsk.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    return state.session.WaitUntil(kResetWait, [&state, ask](const SessionState& shared) {
        return state.resetsDone >= ask || !shared.running;
    }) && IsRunning();
}

bool SerialModule::IsRunning() const {
    return m_state->session.IsRunning();
}

bool SerialModule::HasVanished() const {
    return m_state->session.Read([this](const SessionState&) { return m_state->vanished; });
}

std::string SerialModule::GetSlavePath() const {
    return m_state->session.Read([this](const SessionState&) { return m_state->slavePath; });
}

const std::string& SerialModule::GetLinkPath() const {
    return m_state->config.linkPath;
}

bool SerialModule::SetFaults(std::vector<Fault> faults) {
    return m_state->session.SetFaults(std::move(faults));
}

ModuleImage SerialModule::GetImage() const {
    return m_state->session.GetImage();
}

ModuleImage SerialModule::GetFlashedImage() const {
    return m_state->session.GetFlashedImage();
}

std::vector<LoggedRequest> SerialModule::GetRequests() const {
    return m_state->session.GetRequests();
}

std::size_t SerialModule::GetRequestCount() const {
    return m_state->session.GetCount(&SessionState::requestCount);
}

std::size_t SerialModule::GetReplyCount() const {
    return m_state->session.GetCount(&SessionState::replyCount);
}

std::size_t SerialModule::GetFlashReportCount() const {
    return m_state->session.GetCount(&SessionState::flashReportCount);
}

std::size_t SerialModule::GetHookCount() const {
    return m_state->session.GetCount(&SessionState::hookCount);
}

bool SerialModule::IsHookAnswered() const {
    return m_state->session.Read([this](const SessionState&) { return m_state->hookAnswered; });
}

bool SerialModule::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::requestCount, count, timeout);
}

bool SerialModule::WaitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::replyCount, count, timeout);
}

bool SerialModule::WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::flashReportCount, count, timeout);
}

bool SerialModule::WaitForHooks(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::hookCount, count, timeout);
}

bool SerialModule::WaitForHookAnswer(std::chrono::milliseconds timeout) const {
    return m_state->session.WaitUntil(
        timeout, [this](const SessionState&) { return m_state->hookAnswered; });
}

} // namespace quelvar::modulesim

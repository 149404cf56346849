#include "module-sim/SerialModule.h"

#include "module-sim/EventText.h"
#include "module-sim/PseudoTerminal.h"
#include "posix/UniqueFd.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quelvar::modulesim {

namespace {

using Clock = std::chrono::steady_clock;

// Only if the master ever reports that nobody has the port open (it does not while the
// pair holds its slave, PseudoTerminal.h): how long to leave it before reading again.
constexpr auto kIdleLineRetry = std::chrono::milliseconds(2);

std::string ErrorText(int error) {
    return std::strerror(error);
}

int MsUntil(Clock::time_point when) {
    const auto left = when - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// The bytes of an answer on the line: the noise, or the status and, for a NAK that has
// one, the reason letter.
std::string LineBytes(const Answer& answer) {
    if (!answer.noise.empty())
        return std::string(answer.noise.begin(), answer.noise.end());
    std::string bytes(1, static_cast<char>(answer.status));
    if (answer.status == kReplyNak && answer.reason != 0)
        bytes += static_cast<char>(answer.reason);
    return bytes;
}

const Answer kHook{kHookByte, 0, 0, {}};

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
struct Outgoing {
    std::optional<Answer> answer;
    bool vanish = false;
    std::string what; // "record #3", "flash report"
    std::string note; // added to the line that reports it
    bool flashReport = false;
    std::shared_ptr<const ModuleImage> image; // flash report: the image it reports on
};

} // namespace

struct SerialModule::State {
    explicit State(SerialModuleConfig settings)
        : config(std::move(settings)), behaviour([this] {
              ModuleConfig module = config.module;
              module.linkTestRequest = false;
              return module;
          }()) {}

    // Module thread.
    void Serve();
    bool ReadLine(char* buffer, std::size_t size);
    void Take(const char* bytes, std::size_t count);
    void HandleFrame();
    void EndHook(const std::string& why);
    void Dispatch(Outgoing outgoing, unsigned delayMs);
    void SendDue();
    void SendHook();
    void Deliver(const Outgoing& outgoing);
    void Write(const std::string& bytes, const std::string& what);
    void Vanish(const std::string& what);
    bool Tracing() const { return static_cast<bool>(config.onEvent); }
    void Emit(const std::string& line) const {
        if (Tracing())
            config.onEvent(line);
    }
    void Count(std::size_t State::*counter) {
        {
            std::lock_guard lock(mutex);
            ++(this->*counter);
        }
        changed.notify_all();
    }
    template <typename Predicate>
    bool WaitFor(std::chrono::milliseconds timeout, Predicate predicate) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, predicate);
    }

    SerialModuleConfig config;

    mutable std::mutex mutex; // guards everything below up to the line
    mutable std::condition_variable changed;
    ModuleBehaviour behaviour;
    ModuleImage flashedImage;
    std::vector<LoggedRequest> log;
    std::size_t requestCount = 0;
    std::size_t replyCount = 0;
    std::size_t flashReportCount = 0;
    std::size_t hookCount = 0;
    bool hookAnswered = false;
    bool running = false;
    bool vanished = false;
    std::string slavePath;

    // Owned by Start/Stop while the thread is not running, by the thread while it runs.
    PseudoTerminal line;
    SlaveLink link;
    UniqueFd wake;
    std::multimap<Clock::time_point, Outgoing> pending;
    std::optional<Clock::time_point> nextHook; // while the hook is being sent
    bool hookSilenceReported = false;
    std::optional<Clock::time_point> lineIdleUntil;
    bool inFrame = false;
    bool frameTooLong = false;
    std::string frame;
    std::thread thread;
};

void SerialModule::State::Serve() {
    char buffer[4096];
    while (line.IsOpen()) {
        std::optional<Clock::time_point> wakeAt = nextHook;
        if (!pending.empty() && (!wakeAt || pending.begin()->first < *wakeAt))
            wakeAt = pending.begin()->first;
        if (lineIdleUntil && (!wakeAt || *lineIdleUntil < *wakeAt))
            wakeAt = lineIdleUntil;
        const bool readLine = !lineIdleUntil;
        pollfd fds[2] = {{readLine ? line.Master() : -1, POLLIN, 0}, {wake.Get(), POLLIN, 0}};
        if (::poll(fds, 2, wakeAt ? MsUntil(*wakeAt) : -1) < 0 && errno != EINTR) {
            Emit("!! poll: " + ErrorText(errno) + "; the module stops");
            std::lock_guard lock(mutex);
            running = false;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (lineIdleUntil && *lineIdleUntil <= Clock::now())
            lineIdleUntil.reset();
        // Bytes first: a hook answer that has come must stop the hook that is due now.
        if (fds[0].revents != 0 && !ReadLine(buffer, sizeof buffer))
            lineIdleUntil = Clock::now() + kIdleLineRetry;
        SendDue();
    }
}

// Reads what the line holds. False when the line cannot be read now; data that came
// just before a hang-up is still read first.
bool SerialModule::State::ReadLine(char* buffer, std::size_t size) {
    while (line.IsOpen()) { // a reply to what was read may close it (vanish)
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
            Emit("!! read: " + ErrorText(errno));
        return false; // EIO: nobody has the port open
    }
    return true;
}

void SerialModule::State::Take(const char* bytes, std::size_t count) {
    std::string outside;
    const auto reportOutside = [&] {
        if (!outside.empty())
            Emit("<- outside a frame, ignored: " + Printable(outside));
        outside.clear();
    };
    for (std::size_t i = 0; i < count && line.IsOpen(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == kFrameStart) {
            reportOutside();
            if (inFrame)
                Emit("<- frame started again: " + std::to_string(frame.size()) +
                     " bytes dropped: " + Printable(frame));
            if (nextHook)
                EndHook("   hook ended by a frame (no answer came)");
            inFrame = true;
            frameTooLong = false;
            frame.clear();
        } else if (!inFrame) {
            if (byte == kReplyAck && nextHook) {
                reportOutside();
                {
                    std::lock_guard lock(mutex);
                    hookAnswered = true;
                }
                changed.notify_all();
                EndHook("<- hook answered: ACK");
            } else {
                outside += static_cast<char>(byte);
            }
        } else if (byte == kFrameEnd) {
            inFrame = false;
            HandleFrame();
        } else if (frame.size() < kLongestFrame) {
            frame += static_cast<char>(byte);
        } else {
            frameTooLong = true;
        }
    }
    reportOutside();
}

void SerialModule::State::EndHook(const std::string& why) {
    nextHook.reset();
    Emit(why);
}

void SerialModule::State::HandleFrame() {
    // A frame cut short is longer than any record, so its kept part is refused as well.
    Decision decision;
    std::shared_ptr<const ModuleImage> image;
    {
        std::lock_guard lock(mutex);
        decision = behaviour.Handle(frame);
        if (decision.flashReport)
            image = std::make_shared<const ModuleImage>(behaviour.GetImage());
        if (config.keepRequestLog)
            log.push_back(LoggedRequest{"", frame, decision});
        ++requestCount;
    }
    changed.notify_all();

    const std::string name = RequestName(decision);
    if (Tracing())
        Emit("<- " + name + ": " + Printable(frame) + (frameTooLong ? " (cut short)" : ""));

    Outgoing reply;
    reply.answer = decision.reply.answer;
    reply.vanish = decision.reply.vanish;
    reply.what = name;
    const Answer own = OwnAnswer(decision.verdict);
    if (decision.reply.answer != std::optional(own))
        reply.note = " (fault; the module's answer: " + AnswerText(own) + ")";
    Dispatch(std::move(reply), decision.reply.delayMs);

    if (decision.flashReport) {
        Outgoing report;
        report.answer = decision.flashReport->answer;
        report.vanish = decision.flashReport->vanish;
        report.what = "flash report";
        if (report.answer != std::optional(Answer{}))
            report.note = " (fault; the module's report: ACK)";
        report.flashReport = true;
        report.image = std::move(image);
        Emit("   flashing: report due in " + std::to_string(decision.flashReport->delayMs) + " ms");
        Dispatch(std::move(report), decision.flashReport->delayMs);
    }
}

void SerialModule::State::Dispatch(Outgoing outgoing, unsigned delayMs) {
    if (delayMs == 0) {
        Deliver(outgoing);
        return;
    }
    if (!outgoing.flashReport) {
        Emit("   reply to " + outgoing.what + " due in " + std::to_string(delayMs) + " ms");
        outgoing.note += " (" + std::to_string(delayMs) + " ms late)";
    }
    pending.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(outgoing));
}

void SerialModule::State::SendDue() {
    while (line.IsOpen() && !pending.empty() && pending.begin()->first <= Clock::now()) {
        const Outgoing outgoing = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        Deliver(outgoing);
    }
    if (line.IsOpen() && nextHook && *nextHook <= Clock::now())
        SendHook();
}

void SerialModule::State::SendHook() {
    Reply hook;
    std::size_t number = 0;
    {
        std::lock_guard lock(mutex);
        hook = behaviour.LinkReply(kHook);
        number = hookCount + 1;
    }
    const std::string what = "hook #" + std::to_string(number);

    if (hook.vanish) {
        Vanish(what);
    } else if (!hook.answer) {
        if (!hookSilenceReported)
            Emit("   " + what + ": nothing sent (fault: silence), nor will the next ones be");
        hookSilenceReported = true;
    } else {
        const std::string note =
            *hook.answer == kHook ? "" : " (fault; the module's hook: " + HookText(kHook) + ")";
        Write(LineBytes(*hook.answer), what);
        Emit("-> " + what + ": " + HookText(*hook.answer) + note);
    }
    // A full interval between two hooks, however late this one went out.
    if (nextHook)
        nextHook = Clock::now() + std::chrono::milliseconds(config.hookIntervalMs);
    Count(&State::hookCount);
}

void SerialModule::State::Deliver(const Outgoing& outgoing) {
    if (outgoing.flashReport && outgoing.image) {
        if (!config.imagePath.empty()) {
            if (WriteImageFile(config.imagePath, *outgoing.image))
                Emit("   image written to " + config.imagePath + " (" +
                     std::to_string(outgoing.image->ByteCount()) + " bytes)");
            else
                Emit("!! cannot write the image to " + config.imagePath);
        }
        std::lock_guard lock(mutex);
        flashedImage = *outgoing.image;
    }

    if (outgoing.vanish) {
        Vanish(outgoing.what);
    } else if (!outgoing.answer) {
        Emit("   " + outgoing.what + ": nothing sent (fault: silence)");
    } else {
        Write(LineBytes(*outgoing.answer), outgoing.what);
        if (Tracing())
            Emit("-> " + outgoing.what + ": " + AnswerText(*outgoing.answer) + outgoing.note);
    }
    Count(outgoing.flashReport ? &State::flashReportCount : &State::replyCount);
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
            Emit("!! " + what + ": " + std::to_string(bytes.size() - written) +
                 " bytes not sent: " + (count < 0 ? ErrorText(errno) : "the line takes none"));
            return;
        }
    }
}

void SerialModule::State::Vanish(const std::string& what) {
    Emit("   " + what + ": the module vanishes (fault): the line is closed");
    {
        // Set before the line goes, so that whoever sees the hang-up sees the state.
        std::lock_guard lock(mutex);
        vanished = true;
        running = false;
    }
    changed.notify_all();
    link.Remove();
    line.Close();
    pending.clear();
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
    std::vector<Fault> faults;
    {
        std::lock_guard lock(state.mutex);
        faults = state.behaviour.GetConfig().faults;
    }
    for (const Fault& fault : faults) {
        if (std::string reason = FaultUnsupportedReason(fault, Transport::Serial);
            !reason.empty()) {
            error = std::move(reason);
            return false;
        }
    }

    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid()) {
        error = "eventfd: " + ErrorText(errno);
        return false;
    }
    if (!state.line.Open(error))
        return false;
    if (!state.config.linkPath.empty() &&
        !state.link.Create(state.config.linkPath, state.line.SlavePath(), error)) {
        state.line.Close();
        return false;
    }
    state.wake = std::move(wake);
    state.inFrame = false;
    state.frame.clear();
    state.hookSilenceReported = false;
    state.lineIdleUntil.reset();
    state.nextHook.reset();
    {
        std::lock_guard lock(state.mutex);
        if (state.config.sendHook)
            state.nextHook =
                Clock::now() + std::chrono::milliseconds(state.behaviour.LinkReply(kHook).delayMs);
        state.hookAnswered = false;
        state.slavePath = state.line.SlavePath();
        state.vanished = false;
        state.running = true;
    }
    try {
        state.thread = std::thread([&state] { state.Serve(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the module's thread: ") + e.what();
        std::lock_guard lock(state.mutex);
        state.running = false;
        state.link.Remove();
        state.line.Close();
        state.wake.Reset();
        return false;
    }
    return true;
}

void SerialModule::Stop() {
    State& state = *m_state;
    if (!state.thread.joinable())
        return;
    const std::uint64_t one = 1;
    while (::write(state.wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    state.thread.join();
    state.pending.clear();
    state.line.Close();
    state.link.Remove();
    state.wake.Reset();
    {
        std::lock_guard lock(state.mutex);
        state.running = false;
    }
    state.changed.notify_all();
}

bool SerialModule::IsRunning() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

bool SerialModule::HasVanished() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->vanished;
}

std::string SerialModule::GetSlavePath() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->slavePath;
}

const std::string& SerialModule::GetLinkPath() const {
    return m_state->config.linkPath;
}

bool SerialModule::SetFaults(std::vector<Fault> faults) {
    for (const Fault& fault : faults)
        if (!FaultUnsupportedReason(fault, Transport::Serial).empty())
            return false;
    std::lock_guard lock(m_state->mutex);
    m_state->behaviour.SetFaults(std::move(faults));
    return true;
}

ModuleImage SerialModule::GetImage() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->behaviour.GetImage();
}

ModuleImage SerialModule::GetFlashedImage() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->flashedImage;
}

std::vector<LoggedRequest> SerialModule::GetRequests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

std::size_t SerialModule::GetRequestCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requestCount;
}

std::size_t SerialModule::GetReplyCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->replyCount;
}

std::size_t SerialModule::GetFlashReportCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->flashReportCount;
}

std::size_t SerialModule::GetHookCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->hookCount;
}

bool SerialModule::IsHookAnswered() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->hookAnswered;
}

bool SerialModule::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->WaitFor(timeout, [&] { return m_state->requestCount >= count; });
}

bool SerialModule::WaitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->WaitFor(timeout, [&] { return m_state->replyCount >= count; });
}

bool SerialModule::WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->WaitFor(timeout, [&] { return m_state->flashReportCount >= count; });
}

bool SerialModule::WaitForHooks(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->WaitFor(timeout, [&] { return m_state->hookCount >= count; });
}

bool SerialModule::WaitForHookAnswer(std::chrono::milliseconds timeout) const {
    return m_state->WaitFor(timeout, [&] { return m_state->hookAnswered; });
}

} // namespace quelvar::modulesim

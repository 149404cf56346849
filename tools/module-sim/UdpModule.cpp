/*
 * Plays a module that answers requests over UDP, serving them from one thread of its own. That
 * thread waits on the bound socket for a request, a due time or a wake-up, lets the session decide
 * on each request, and puts the reply, plus a flash report when the decision has one, through the
 * pending queue; both end in Deliver, which builds the bytes and picks the socket to send from.
 * Start fills the state before it launches the thread and Stop clears it after the thread has
 * ended, so sockets and queue need no lock, while the port and the running flag are changed under
 * the session's.
 */
#include "module-sim/UdpModule.h"

#include "module-sim/EventText.h"
#include "module-sim/ModuleSession.h"
#include "module-sim/ModuleSocket.h"
#include "module-sim/ModuleThread.h"
#include "module-sim/OutgoingQueue.h"

#include <cstdio>

namespace quelvar::modulesim {

namespace {

// Deliver writes the reason letter at kReasonLetterOffset, so the shortest reply is one byte
// longer than that offset; Start refuses a smaller replyLength.
constexpr std::size_t kShortestReply = kReasonLetterOffset + 1;
// More than the largest UDP payload over IPv4 (65507 bytes), so the buffer never cuts a request
// short.
constexpr std::size_t kLargestRequest = 65536;

// A UDP socket bound to address:port (port 0: any free one), or an invalid one with the
// reason in `error`.
ModuleSocket BoundSocket(const DottedNumbers& address, std::uint16_t port, std::string& error) {
    ModuleSocket socket;
    // A failed bind shows in the returned socket, which callers test with IsValid.
    socket.Bind({address, port}, error);
    return socket;
}

// Each text starts with a space because Deliver appends it straight to a log line.
const char* SourceText(ReplySource source) {
    switch (source) {
    case ReplySource::OtherPort:
        return " from another port";
    case ReplySource::OtherAddress:
        return " from another address";
    default:
        return "";
    }
}

// One datagram to send, or to withhold, when its time has come.
struct Datagram : Outgoing {
    Endpoint to;
    DottedNumbers localAddress{}; // the address the request was sent to
    ReplySource source = ReplySource::ModulePort;
};

} // namespace

struct UdpModule::State {
    explicit State(UdpModuleConfig settings)
        : config(std::move(settings)), session(config.module, Transport::Udp, config.keepRequestLog,
                                               config.imagePath, config.onEvent) {}

    // Module thread.
    void Serve();
    void ReceiveOne(std::span<char> buffer);
    void HandleRequest(std::string_view request, const Endpoint& from,
                       const DottedNumbers& localAddress);
    void Dispatch(Datagram datagram, unsigned delayMs);
    void Deliver(const Datagram& datagram);
    ModuleSocket* SocketFor(ReplySource source, std::string& error);

    // Must stay declared before the session, whose constructor arguments are read from it: members
    // are initialised in the order of their declaration.
    UdpModuleConfig config;
    DottedNumbers address{};
    ModuleSession session;
    // Set by Start before the thread runs; other threads read it under the session's lock.
    std::uint16_t port = 0;

    // Owned by Start/Stop while the thread is not running, by the thread while it runs.
    ModuleSocket socket;
    // Opened by SocketFor at the first reply that needs it, then kept until Stop, as is the next
    // one.
    ModuleSocket otherPortSocket;
    ModuleSocket otherAddressSocket;
    OutgoingQueue<Datagram> pending;
    ModuleThread thread;
};

// The wait is limited by the next due time in the queue, so delayed replies need no timer or
// thread besides this one.
void UdpModule::State::Serve() {
    std::vector<char> buffer(kLargestRequest);
    for (;;) {
        std::string error;
        switch (socket.WaitForDatagram(thread.Wake(), PollTimeoutMs(pending.NextDue()), error)) {
        case ModuleSocket::Wait::Failed:
            // The sockets stay open when the thread ends here; Stop, which the next Start also
            // calls, closes them.
            session.Halt(error);
            return;
        case ModuleSocket::Wait::Woken:
            return;
        case ModuleSocket::Wait::Datagram:
            ReceiveOne(buffer);
            break;
        case ModuleSocket::Wait::TimedOut:
            break;
        }
        // Runs after a datagram as well as after a time-out, so a steady stream of requests cannot
        // hold back due replies. It loops because several may have fallen due during one wait.
        while (const std::optional<Datagram> due = pending.TakeDue())
            Deliver(*due);
    }
}

// Takes one request per wake-up: the wait reports at once when more are waiting, and the
// timers get their turn between them.
void UdpModule::State::ReceiveOne(std::span<char> buffer) {
    std::string error;
    const std::optional<ModuleSocket::Received> received = socket.Receive(buffer, error);
    if (!received) {
        // No datagram and no error text means there is nothing to report. In both cases the thread
        // goes on serving.
        if (!error.empty())
            session.Emit("!! " + error);
        return;
    }
    // The view points into Serve's buffer, which the next request overwrites, so it must not be
    // kept beyond this call.
    HandleRequest(std::string_view(buffer.data(), received->length), received->from, received->to);
}

void UdpModule::State::HandleRequest(std::string_view request, const Endpoint& from,
                                     const DottedNumbers& localAddress) {
    const std::string sender = EndpointText(from);
    ModuleSession::Handled handled = session.Handle(request, sender);
    const Decision& decision = handled.decision;

    // The name is taken from the decision, which is why the request is logged only after the
    // session has handled it.
    const std::string name = RequestName(decision);
    if (session.Tracing())
        session.Emit("<- " + sender + " " + name + ": " + Printable(request));

    Dispatch(Datagram{ReplyOutgoing(decision, name), from, localAddress, decision.reply.source},
             decision.reply.delayMs);

    if (decision.flashReport) {
        // The image travels with the report, so it is flashed when the report falls due and not
        // when the request is handled.
        Datagram report{FlashReportOutgoing(*decision.flashReport, std::move(handled.imageToFlash)),
                        from, localAddress, decision.flashReport->source};
        // Only the port is replaced: with reportPort 5000, a request from port 40000 gets its
        // reply at 40000 and its report at 5000 on the same address. With 0 the report goes to
        // 40000 too.
        if (config.reportPort != 0)
            report.to.port = config.reportPort;
        session.Emit("   flashing: report due in " + std::to_string(decision.flashReport->delayMs) +
                     " ms to " + EndpointText(report.to));
        Dispatch(std::move(report), decision.flashReport->delayMs);
    }
}

// The callback lets the queue deliver a datagram within this call; Serve's loop delivers those it
// takes out later.
void UdpModule::State::Dispatch(Datagram datagram, unsigned delayMs) {
    pending.Dispatch(std::move(datagram), delayMs, session,
                     [this](const Datagram& now) { Deliver(now); });
}

// Returns null with the reason in `error` when the extra socket cannot be had. That socket then
// stays invalid, so the next reply of this kind tries again.
ModuleSocket* UdpModule::State::SocketFor(ReplySource source, std::string& error) {
    switch (source) {
    case ReplySource::OtherPort:
        if (!otherPortSocket.IsValid())
            otherPortSocket = BoundSocket(address, config.otherPort, error);
        return otherPortSocket.IsValid() ? &otherPortSocket : nullptr;
    case ReplySource::OtherAddress:
        if (!otherAddressSocket.IsValid()) {
            const std::optional<DottedNumbers> other = ReadDottedAddress(config.otherAddress);
            if (!other) {
                error = "the other address \"" + config.otherAddress + "\" is not an address";
                return nullptr;
            }
            // The module's own port is tried first, so that only the address differs from a normal
            // reply. If that fails, any free port will do, and only the second failure is worth
            // reporting.
            std::string ignored;
            otherAddressSocket = BoundSocket(*other, port, ignored);
            if (!otherAddressSocket.IsValid())
                otherAddressSocket = BoundSocket(*other, 0, error);
        }
        return otherAddressSocket.IsValid() ? &otherAddressSocket : nullptr;
    default:
        return &socket;
    }
}

void UdpModule::State::Deliver(const Datagram& datagram) {
    // Comes before the answer is looked at, so the image is flashed even when the report is
    // withheld or cannot be sent.
    if (datagram.flashReport && datagram.image)
        session.Flash(*datagram.image, ModuleSession::ReportCount::WithImage);

    if (!datagram.answer) {
        session.Emit("   " + datagram.what + ": nothing sent (fault: silence)");
    } else {
        const Answer& answer = *datagram.answer;
        // A length of 0 stands for the configured replyLength. The vector starts zeroed, so bytes
        // not set below go out as 0.
        std::vector<std::uint8_t> bytes(answer.length != 0 ? answer.length : config.replyLength);
        bytes[0] = answer.status;
        // An answer longer than the reply buffer carries no letter: one of 1400 bytes is the
        // status followed by 1399 zeros.
        if (answer.length <= kReplyBufferSize)
            bytes[kReasonLetterOffset] = answer.reason;
        if (!answer.noise.empty())
            bytes = answer.noise; // a datagram of the noise alone
        // Checked last, so it overrides noise as well. A datagram without payload is still sent,
        // unlike a silent fault, which sends nothing.
        if (answer.empty)
            bytes.clear();

        std::string error;
        ModuleSocket* from = SocketFor(datagram.source, error);
        // A socket on every interface answers from the address the request was sent to.
        Endpoint source{address, port};
        // `source` serves only the log line. The extra sockets are asked for their address because
        // their port may have been picked by the system.
        if (from != nullptr && datagram.source != ReplySource::ModulePort)
            source = from->Local();
        if (source.address == DottedNumbers{})
            source.address = datagram.localAddress;

        if (from == nullptr) {
            session.Emit("!! cannot send the " + datagram.what + " reply: " + error);
        } else if (!from->Send(bytes, datagram.to, datagram.localAddress, error)) {
            session.Emit("!! cannot send the " + datagram.what + " reply to " +
                         EndpointText(datagram.to) + ": " + error);
        } else if (session.Tracing()) {
            std::string line = "-> " + EndpointText(datagram.to) + " " + datagram.what + ": " +
                               AnswerText(answer) + datagram.note;
            if (datagram.source != ReplySource::ModulePort)
                line += SourceText(datagram.source) + std::string(" ") + EndpointText(source);
            session.Emit(line);
        }
    }
}

UdpModule::UdpModule(UdpModuleConfig config)
    : m_state(std::make_unique<State>(std::move(config))) {}

// The thread works on the State by reference, so it must have ended before m_state is freed.
UdpModule::~UdpModule() {
    Stop();
}

bool UdpModule::Start(std::string& error) {
    State& state = *m_state;
    if (IsRunning()) {
        error = "the module is already running";
        return false;
    }
    Stop(); // a thread that ended on an error is joined and its sockets closed
    const std::optional<DottedNumbers> address = ReadDottedAddress(state.config.address);
    if (!address) {
        error = "\"" + state.config.address + "\" is not a dotted IPv4 address";
        return false;
    }
    state.address = *address;
    if (state.config.replyLength < kShortestReply || state.config.replyLength > kReplyBufferSize) {
        error = "a reply is 6 to 10 bytes long";
        return false;
    }
    if (std::string reason = state.session.UnsupportedReason(state.config.module.faults);
        !reason.empty()) {
        error = std::move(reason);
        return false;
    }

    // Held in a local until Prepare has succeeded too, so a failure leaves state.socket untouched.
    ModuleSocket socket = BoundSocket(state.address, state.config.port, error);
    if (!socket.IsValid() || !state.thread.Prepare(error))
        return false;
    state.socket = std::move(socket);
    // The port is read back from the socket because a configured 0 becomes a real number only at
    // the bind. `running` is set before the launch, so that it cannot overwrite what Halt records
    // if the thread fails at once.
    state.session.Change([&state](SessionState& shared) {
        state.port = state.socket.Local().port;
        shared.running = true;
    });
    if (!state.thread.Start([&state] { state.Serve(); }, error)) {
        state.session.Change([&state](SessionState& shared) {
            shared.running = false;
            state.socket.Close();
        });
        return false;
    }
    return true;
}

void UdpModule::Stop() {
    State& state = *m_state;
    // Nothing below may run while the thread does. When there was no thread to end, the call
    // changes nothing, so a repeated Stop is harmless.
    if (!state.thread.Stop())
        return;
    state.pending.Clear();
    state.socket.Close();
    state.otherPortSocket.Close();
    state.otherAddressSocket.Close();
    state.session.Change([](SessionState& shared) { shared.running = false; });
}

bool UdpModule::IsRunning() const {
    return m_state->session.IsRunning();
}

// Stop does not reset the port, so the last one stays readable afterwards.
std::uint16_t UdpModule::GetPort() const {
    return m_state->session.Read([this](const SessionState&) { return m_state->port; });
}

// Read without the lock, since the configured address does not change after construction. This is
// the text as configured, not the parsed form.
const std::string& UdpModule::GetAddress() const {
    return m_state->config.address;
}

bool UdpModule::SetFaults(std::vector<Fault> faults) {
    return m_state->session.SetFaults(std::move(faults));
}

ModuleImage UdpModule::GetImage() const {
    return m_state->session.GetImage();
}

ModuleImage UdpModule::GetFlashedImage() const {
    return m_state->session.GetFlashedImage();
}

std::vector<LoggedRequest> UdpModule::GetRequests() const {
    return m_state->session.GetRequests();
}

// The member pointer selects the counter; the flash report count and both waits choose theirs the
// same way.
std::size_t UdpModule::GetRequestCount() const {
    return m_state->session.GetCount(&SessionState::requestCount);
}

std::size_t UdpModule::GetFlashReportCount() const {
    return m_state->session.GetCount(&SessionState::flashReportCount);
}

bool UdpModule::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::requestCount, count, timeout);
}

bool UdpModule::WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const {
    return m_state->session.WaitForCount(&SessionState::flashReportCount, count, timeout);
}

} // namespace quelvar::modulesim

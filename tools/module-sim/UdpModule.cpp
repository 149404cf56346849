#include "module-sim/UdpModule.h"

#include "module-sim/EventText.h"
#include "module-sim/ModuleSession.h"
#include "module-sim/ModuleThread.h"
#include "module-sim/OutgoingQueue.h"
#include "platform/SystemError.h"
#include "posix/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace quelvar::modulesim {

namespace {

constexpr std::size_t kShortestReply = kReasonLetterOffset + 1;
constexpr std::size_t kLargestRequest = 65536;

std::string EndpointText(const sockaddr_in& endpoint) {
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &endpoint.sin_addr, address, sizeof address);
    return std::string(address) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

sockaddr_in Endpoint(in_addr address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr = address;
    endpoint.sin_port = htons(port);
    return endpoint;
}

// A UDP socket bound to address:port (port 0: any free one), or an invalid one with the
// reason in `error`.
UniqueFd BoundSocket(in_addr address, std::uint16_t port, std::string& error) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsValid()) {
        error = "socket: " + ErrorText(errno);
        return socket;
    }
    // On a socket bound to every interface this reports the address each request was
    // sent to, so that the reply can leave from that same address.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    const sockaddr_in endpoint = Endpoint(address, port);
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
        error = "cannot bind " + EndpointText(endpoint) + ": " + ErrorText(errno);
        socket.Reset();
    }
    return socket;
}

std::uint16_t BoundPort(int socket) {
    sockaddr_in endpoint{};
    socklen_t length = sizeof endpoint;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0)
        return 0;
    return ntohs(endpoint.sin_port);
}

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
    sockaddr_in to{};
    in_addr localAddress{}; // the address the request was sent to
    ReplySource source = ReplySource::ModulePort;
};

} // namespace

struct UdpModule::State {
    explicit State(UdpModuleConfig settings)
        : config(std::move(settings)), session(config.module, Transport::Udp, config.keepRequestLog,
                                               config.imagePath, config.onEvent) {}

    // Module thread.
    void Serve();
    void ReceiveOne(char* buffer);
    void HandleRequest(std::string_view request, const sockaddr_in& from, in_addr localAddress);
    void Dispatch(Datagram datagram, unsigned delayMs);
    void Deliver(const Datagram& datagram);
    int SocketFor(ReplySource source, std::string& error);

    UdpModuleConfig config;
    in_addr address{};
    ModuleSession session;
    // Set by Start before the thread runs; other threads read it under the session's lock.
    std::uint16_t port = 0;

    // Owned by Start/Stop while the thread is not running, by the thread while it runs.
    UniqueFd socket;
    UniqueFd otherPortSocket;
    UniqueFd otherAddressSocket;
    OutgoingQueue<Datagram> pending;
    ModuleThread thread;
};

void UdpModule::State::Serve() {
    std::vector<char> buffer(kLargestRequest);
    for (;;) {
        pollfd fds[2] = {{socket.Get(), POLLIN, 0}, {thread.WakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, PollTimeoutMs(pending.NextDue())) < 0 && errno != EINTR) {
            session.Halt("poll: " + ErrorText(errno));
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0)
            ReceiveOne(buffer.data());
        while (const std::optional<Datagram> due = pending.TakeDue())
            Deliver(*due);
    }
}

// Takes one request per wake-up: poll reports at once when more are waiting, and the
// timers get their turn between them.
void UdpModule::State::ReceiveOne(char* buffer) {
    for (;;) {
        sockaddr_in from{};
        iovec data{buffer, kLargestRequest};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(socket.Get(), &message, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                session.Emit("!! receive: " + ErrorText(errno));
            return;
        }
        in_addr localAddress = address;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                localAddress = info.ipi_addr;
            }
        }
        HandleRequest(std::string_view(buffer, static_cast<std::size_t>(received)), from,
                      localAddress);
        return;
    }
}

void UdpModule::State::HandleRequest(std::string_view request, const sockaddr_in& from,
                                     in_addr localAddress) {
    const std::string sender = EndpointText(from);
    ModuleSession::Handled handled = session.Handle(request, sender);
    const Decision& decision = handled.decision;

    const std::string name = RequestName(decision);
    if (session.Tracing())
        session.Emit("<- " + sender + " " + name + ": " + Printable(request));

    Dispatch(Datagram{ReplyOutgoing(decision, name), from, localAddress, decision.reply.source},
             decision.reply.delayMs);

    if (decision.flashReport) {
        Datagram report{FlashReportOutgoing(*decision.flashReport, std::move(handled.imageToFlash)),
                        from, localAddress, decision.flashReport->source};
        if (config.reportPort != 0)
            report.to.sin_port = htons(config.reportPort);
        session.Emit("   flashing: report due in " + std::to_string(decision.flashReport->delayMs) +
                     " ms to " + EndpointText(report.to));
        Dispatch(std::move(report), decision.flashReport->delayMs);
    }
}

void UdpModule::State::Dispatch(Datagram datagram, unsigned delayMs) {
    pending.Dispatch(std::move(datagram), delayMs, session,
                     [this](const Datagram& now) { Deliver(now); });
}

int UdpModule::State::SocketFor(ReplySource source, std::string& error) {
    switch (source) {
    case ReplySource::OtherPort:
        if (!otherPortSocket.IsValid())
            otherPortSocket = BoundSocket(address, config.otherPort, error);
        return otherPortSocket.Get();
    case ReplySource::OtherAddress:
        if (!otherAddressSocket.IsValid()) {
            in_addr other{};
            if (::inet_pton(AF_INET, config.otherAddress.c_str(), &other) != 1) {
                error = "the other address \"" + config.otherAddress + "\" is not an address";
                return -1;
            }
            std::string ignored;
            otherAddressSocket = BoundSocket(other, port, ignored);
            if (!otherAddressSocket.IsValid())
                otherAddressSocket = BoundSocket(other, 0, error);
        }
        return otherAddressSocket.Get();
    default:
        return socket.Get();
    }
}

void UdpModule::State::Deliver(const Datagram& datagram) {
    if (datagram.flashReport && datagram.image)
        session.Flash(*datagram.image, ModuleSession::ReportCount::WithImage);

    if (!datagram.answer) {
        session.Emit("   " + datagram.what + ": nothing sent (fault: silence)");
    } else {
        const Answer& answer = *datagram.answer;
        std::vector<std::uint8_t> bytes(answer.length != 0 ? answer.length : config.replyLength);
        bytes[0] = answer.status;
        if (answer.length <= kReplyBufferSize)
            bytes[kReasonLetterOffset] = answer.reason;
        if (!answer.noise.empty())
            bytes = answer.noise; // a datagram of the noise alone
        if (answer.empty)
            bytes.clear();

        std::string error;
        const int from = SocketFor(datagram.source, error);
        sockaddr_in source{};
        source.sin_addr = address;
        socklen_t sourceLength = sizeof source;
        if (from >= 0 && datagram.source != ReplySource::ModulePort)
            ::getsockname(from, reinterpret_cast<sockaddr*>(&source), &sourceLength);

        iovec data{bytes.data(), bytes.size()};
        msghdr message{};
        message.msg_name = const_cast<sockaddr_in*>(&datagram.to);
        message.msg_namelen = sizeof datagram.to;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        // A socket on every interface answers from the address the request was sent to.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        if (source.sin_addr.s_addr == htonl(INADDR_ANY)) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = IPPROTO_IP;
            header->cmsg_type = IP_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst = datagram.localAddress;
            std::memcpy(CMSG_DATA(header), &info, sizeof info);
            source.sin_addr = datagram.localAddress;
        }

        if (from < 0) {
            session.Emit("!! cannot send the " + datagram.what + " reply: " + error);
        } else if (::sendmsg(from, &message, MSG_DONTWAIT) < 0) {
            session.Emit("!! cannot send the " + datagram.what + " reply to " +
                         EndpointText(datagram.to) + ": " + ErrorText(errno));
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
    if (::inet_pton(AF_INET, state.config.address.c_str(), &state.address) != 1) {
        error = "\"" + state.config.address + "\" is not a dotted IPv4 address";
        return false;
    }
    if (state.config.replyLength < kShortestReply || state.config.replyLength > kReplyBufferSize) {
        error = "a reply is 6 to 10 bytes long";
        return false;
    }
    if (std::string reason = state.session.UnsupportedReason(state.config.module.faults);
        !reason.empty()) {
        error = std::move(reason);
        return false;
    }

    UniqueFd socket = BoundSocket(state.address, state.config.port, error);
    if (!socket.IsValid() || !state.thread.Prepare(error))
        return false;
    state.socket = std::move(socket);
    state.session.Change([&state](SessionState& shared) {
        state.port = BoundPort(state.socket.Get());
        shared.running = true;
    });
    if (!state.thread.Start([&state] { state.Serve(); }, error)) {
        state.session.Change([&state](SessionState& shared) {
            shared.running = false;
            state.socket.Reset();
        });
        return false;
    }
    return true;
}

void UdpModule::Stop() {
    State& state = *m_state;
    if (!state.thread.Stop())
        return;
    state.pending.Clear();
    state.socket.Reset();
    state.otherPortSocket.Reset();
    state.otherAddressSocket.Reset();
    state.session.Change([](SessionState& shared) { shared.running = false; });
}

bool UdpModule::IsRunning() const {
    return m_state->session.IsRunning();
}

std::uint16_t UdpModule::GetPort() const {
    return m_state->session.Read([this](const SessionState&) { return m_state->port; });
}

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

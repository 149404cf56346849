#include "module-sim/UdpModule.h"

#include "module-sim/EventText.h"
#include "posix/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quelvar::modulesim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kShortestReply = kReasonLetterOffset + 1;
constexpr std::size_t kLargestRequest = 65536;

std::string ErrorText(int error) {
    return std::strerror(error);
}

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
struct Outgoing {
    std::optional<Answer> answer;
    sockaddr_in to{};
    in_addr localAddress{}; // the address the request was sent to
    ReplySource source = ReplySource::ModulePort;
    std::string what; // "record #3", "flash report"
    std::string note; // added to the line that reports it
    bool flashReport = false;
    std::shared_ptr<const ModuleImage> image; // flash report: the image it reports on
};

} // namespace

struct UdpModule::State {
    explicit State(UdpModuleConfig settings)
        : config(std::move(settings)), behaviour(config.module) {}

    // Module thread.
    void Serve();
    void ReceiveOne(char* buffer);
    void HandleRequest(std::string_view request, const sockaddr_in& from, in_addr localAddress);
    void Dispatch(Outgoing outgoing, unsigned delayMs);
    void SendDue();
    void Deliver(const Outgoing& outgoing);
    int SocketFor(ReplySource source, std::string& error);
    // Lines are only made when someone reads them: a long upload makes many.
    bool Tracing() const { return static_cast<bool>(config.onEvent); }
    void Emit(const std::string& line) const {
        if (Tracing())
            config.onEvent(line);
    }

    UdpModuleConfig config;
    in_addr address{};

    mutable std::mutex mutex; // guards everything below up to the sockets
    mutable std::condition_variable changed;
    ModuleBehaviour behaviour;
    ModuleImage flashedImage;
    std::vector<LoggedRequest> log;
    std::size_t requestCount = 0;
    std::size_t flashReportCount = 0;
    bool running = false;
    std::uint16_t port = 0;

    // Owned by Start/Stop while the thread is not running, by the thread while it runs.
    UniqueFd socket;
    UniqueFd wake;
    UniqueFd otherPortSocket;
    UniqueFd otherAddressSocket;
    std::multimap<Clock::time_point, Outgoing> pending;
    std::thread thread;
};

void UdpModule::State::Serve() {
    std::vector<char> buffer(kLargestRequest);
    for (;;) {
        int timeoutMs = -1;
        if (!pending.empty()) {
            const auto left = pending.begin()->first - Clock::now();
            timeoutMs =
                left <= Clock::duration::zero()
                    ? 0
                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        pollfd fds[2] = {{socket.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            Emit("!! poll: " + ErrorText(errno) + "; the module stops");
            std::lock_guard lock(mutex);
            running = false;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0)
            ReceiveOne(buffer.data());
        SendDue();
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
                Emit("!! receive: " + ErrorText(errno));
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
    Decision decision;
    std::shared_ptr<const ModuleImage> image;
    {
        std::lock_guard lock(mutex);
        decision = behaviour.Handle(request);
        if (decision.flashReport)
            image = std::make_shared<const ModuleImage>(behaviour.GetImage());
        if (config.keepRequestLog)
            log.push_back(LoggedRequest{EndpointText(from), std::string(request), decision});
        ++requestCount;
    }
    changed.notify_all();

    const std::string name = RequestName(decision);
    if (Tracing())
        Emit("<- " + EndpointText(from) + " " + name + ": " + Printable(request));

    Outgoing reply;
    reply.answer = decision.reply.answer;
    reply.to = from;
    reply.localAddress = localAddress;
    reply.source = decision.reply.source;
    reply.what = name;
    const Answer own = OwnAnswer(decision.verdict);
    if (decision.reply.answer != std::optional(own))
        reply.note = " (fault; the module's answer: " + AnswerText(own) + ")";
    Dispatch(std::move(reply), decision.reply.delayMs);

    if (decision.flashReport) {
        Outgoing report;
        report.answer = decision.flashReport->answer;
        report.to = from;
        if (config.reportPort != 0)
            report.to.sin_port = htons(config.reportPort);
        report.localAddress = localAddress;
        report.source = decision.flashReport->source;
        report.what = "flash report";
        report.flashReport = true;
        report.image = std::move(image);
        Emit("   flashing: report due in " + std::to_string(decision.flashReport->delayMs) +
             " ms to " + EndpointText(report.to));
        Dispatch(std::move(report), decision.flashReport->delayMs);
    }
}

void UdpModule::State::Dispatch(Outgoing outgoing, unsigned delayMs) {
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

void UdpModule::State::SendDue() {
    while (!pending.empty() && pending.begin()->first <= Clock::now()) {
        const Outgoing outgoing = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        Deliver(outgoing);
    }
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

void UdpModule::State::Deliver(const Outgoing& outgoing) {
    if (outgoing.flashReport && outgoing.image) {
        if (!config.imagePath.empty()) {
            if (WriteImageFile(config.imagePath, *outgoing.image))
                Emit("   image written to " + config.imagePath + " (" +
                     std::to_string(outgoing.image->ByteCount()) + " bytes)");
            else
                Emit("!! cannot write the image to " + config.imagePath);
        }
        {
            std::lock_guard lock(mutex);
            flashedImage = *outgoing.image;
            ++flashReportCount;
        }
        changed.notify_all();
    }

    if (!outgoing.answer) {
        Emit("   " + outgoing.what + ": nothing sent (fault: silence)");
    } else {
        const Answer& answer = *outgoing.answer;
        std::vector<std::uint8_t> bytes(answer.length != 0 ? answer.length : config.replyLength);
        bytes[0] = answer.status;
        if (answer.length <= kReplyBufferSize)
            bytes[kReasonLetterOffset] = answer.reason;
        if (!answer.noise.empty())
            bytes = answer.noise; // a datagram of the noise alone

        std::string error;
        const int from = SocketFor(outgoing.source, error);
        sockaddr_in source{};
        source.sin_addr = address;
        socklen_t sourceLength = sizeof source;
        if (from >= 0 && outgoing.source != ReplySource::ModulePort)
            ::getsockname(from, reinterpret_cast<sockaddr*>(&source), &sourceLength);

        iovec data{bytes.data(), bytes.size()};
        msghdr message{};
        message.msg_name = const_cast<sockaddr_in*>(&outgoing.to);
        message.msg_namelen = sizeof outgoing.to;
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
            info.ipi_spec_dst = outgoing.localAddress;
            std::memcpy(CMSG_DATA(header), &info, sizeof info);
            source.sin_addr = outgoing.localAddress;
        }

        if (from < 0) {
            Emit("!! cannot send the " + outgoing.what + " reply: " + error);
        } else if (::sendmsg(from, &message, MSG_DONTWAIT) < 0) {
            Emit("!! cannot send the " + outgoing.what + " reply to " + EndpointText(outgoing.to) +
                 ": " + ErrorText(errno));
        } else if (Tracing()) {
            std::string line = "-> " + EndpointText(outgoing.to) + " " + outgoing.what + ": " +
                               AnswerText(answer) + outgoing.note;
            if (outgoing.source != ReplySource::ModulePort)
                line += SourceText(outgoing.source) + std::string(" ") + EndpointText(source);
            Emit(line);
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
    for (const Fault& fault : state.config.module.faults) {
        if (std::string reason = FaultUnsupportedReason(fault, Transport::Udp); !reason.empty()) {
            error = std::move(reason);
            return false;
        }
    }

    UniqueFd socket = BoundSocket(state.address, state.config.port, error);
    if (!socket.IsValid())
        return false;
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid()) {
        error = "eventfd: " + ErrorText(errno);
        return false;
    }
    state.socket = std::move(socket);
    state.wake = std::move(wake);
    {
        std::lock_guard lock(state.mutex);
        state.port = BoundPort(state.socket.Get());
        state.running = true;
    }
    try {
        state.thread = std::thread([&state] { state.Serve(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the module's thread: ") + e.what();
        std::lock_guard lock(state.mutex);
        state.running = false;
        state.socket.Reset();
        state.wake.Reset();
        return false;
    }
    return true;
}

void UdpModule::Stop() {
    State& state = *m_state;
    if (!state.thread.joinable())
        return;
    const std::uint64_t one = 1;
    while (::write(state.wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    state.thread.join();
    state.pending.clear();
    state.socket.Reset();
    state.wake.Reset();
    state.otherPortSocket.Reset();
    state.otherAddressSocket.Reset();
    {
        std::lock_guard lock(state.mutex);
        state.running = false;
    }
    state.changed.notify_all();
}

bool UdpModule::IsRunning() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

std::uint16_t UdpModule::GetPort() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->port;
}

const std::string& UdpModule::GetAddress() const {
    return m_state->config.address;
}

bool UdpModule::SetFaults(std::vector<Fault> faults) {
    for (const Fault& fault : faults)
        if (!FaultUnsupportedReason(fault, Transport::Udp).empty())
            return false;
    std::lock_guard lock(m_state->mutex);
    m_state->behaviour.SetFaults(std::move(faults));
    return true;
}

ModuleImage UdpModule::GetImage() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->behaviour.GetImage();
}

ModuleImage UdpModule::GetFlashedImage() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->flashedImage;
}

std::vector<LoggedRequest> UdpModule::GetRequests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

std::size_t UdpModule::GetRequestCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requestCount;
}

std::size_t UdpModule::GetFlashReportCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->flashReportCount;
}

bool UdpModule::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->requestCount >= count; });
}

bool UdpModule::WaitForFlashReports(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout,
                                     [&] { return m_state->flashReportCount >= count; });
}

} // namespace quelvar::modulesim

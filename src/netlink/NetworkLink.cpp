/*
 * Runs the steps of loading firmware into a module over the network: link test, erase, sending and
 * the wait for the flash result. A step that talks to the module returns nothing once it
 * acknowledges; otherwise it returns a failure made of a message from that step's table, the reply
 * and the cause. FindModule must come first, because the later steps use the address it stores.
 * Each step also records its time-out in m_facts, which Facts() hands out; for the records,
 * BeginSending does this once for all of them.
 */
#include "netlink/NetworkLink.h"

#include "netlink/BroadcastCheck.h"
#include "netlink/NetworkCommands.h"

#include <utility>

namespace quelvar {

namespace {

constexpr LinkStepTexts kNetworkTexts = {"Test Link...", "Link test -> OK", "Link test",
                                         "Flash firmware and restart..."};

// Columns of every row: reply, record type, status text, reason line, box text, caption,
// order. A table's catch-all is its last row.

// The address is refused before the module is asked.
constexpr FailureRow kBroadcast = {
    kAnyOtherReply,
    kAnyType,
    "Network error...",
    "Link test -> Specified address is broadcast",
    "The IP address {address} is a broadcast IP address.\r\nYou must specify the IP address of "
    "the module to flash.",
    "Network error"};

// Written out whole, unlike the three tables below, which are joined with shared rows. A cancelled
// wait also counts as no reply, so it gets the REPLY_NONE row.
constexpr FailureRow kLinkTest[] = {
    {REPLY_NONE, kAnyType, "Network error...", "Link test -> Can not join {address}",
     "Can not join {address}", "Link test error"},
    {REPLY_SOCKET_ERROR, kAnyType, "Network error...", "Link test -> Socket error", "Socket error",
     "Link test error"},
    {kAnyOtherReply, kAnyType, "Network error...", "Link test -> Unknow error",
     "Unknown error during link test", "Unknown error"},
};

// The network's own rows go in ahead of the shared catch-all, which keeps the catch-all last.
constexpr auto kErase =
    JoinRows(kEraseFirstRows,
             {{REPLY_WRITE_FAILED, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> Can not backup network parameters in flash buffer",
               "Can not backup network parameters in flash buffer", "Flash buffer erase error"},
              {REPLY_SOCKET_ERROR, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> Socket error", "Socket error", "Flash buffer erase error"}},
             kEraseCatchAll);

constexpr auto kSending = JoinRows(
    kSendingFirstRows,
    {{REPLY_BUSY, kAnyType, "Firmware sending error...",
      "Firmware sending -> Another PC is currently loading a firmware on the module",
      "Another PC is currently loading a firmware on the module", "Firmware sending error"},
     {REPLY_SOCKET_ERROR, kAnyType, "Firmware sending error...", "Firmware sending -> Socket error",
      "Socket error", "Firmware sending error"}},
    kAddressAndCountRefusals, kSendingCatchAll);

constexpr auto kFlashing =
    JoinRows(kFlashingFirstRows,
             {{REPLY_SOCKET_ERROR, kAnyType, "Firmware flashing error...",
               "Firmware flashing -> Socket error", "Socket error", "Firmware flashing error"}},
             kFlashingCatchAll);

} // namespace

// The initialisers are positional: link test, erase, sending, flashing. The extern declaration in
// the header gives this constant external linkage, which a namespace-scope constexpr variable
// would otherwise lack.
constexpr LinkFailureTables kNetworkFailureTables = {kLinkTest, kErase, kSending, kFlashing};

StepFailure BroadcastFailure(const std::string& address) {
    return ComposeFailure(kBroadcast, {.address = address});
}

StepFailure LinkTestFailure(ModuleReply reply, const std::string& address) {
    return ComposeFailure(FindFailureRow(kLinkTest, reply), {.address = address});
}

StepFailure NetworkEraseFailure(ModuleReply reply, std::string_view header) {
    return ComposeFailure(FindFailureRow(kErase, reply), {.header = header});
}

StepFailure NetworkSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                  std::string_view record) {
    // Here the record's type takes part in the lookup, so the same reply can give different
    // messages for different kinds of record. The number and the text only go to the composed
    // message.
    return ComposeFailure(FindFailureRow(kSending, reply, RecordType(record)),
                          {.recordNumber = recordNumber, .record = record});
}

StepFailure NetworkFlashingFailure(ModuleReply reply) {
    return ComposeFailure(FindFailureRow(kFlashing, reply), {});
}

// The settings are copied, but the cancel request is only pointed to, so it must outlive this
// link.
NetworkLink::NetworkLink(const NetworkSettings& settings, const CancelRequest* cancel)
    : m_settings(settings), m_cancel(cancel) {
    m_facts.link = UploadLink::Network;
    m_facts.localPort = settings.localPort;
    m_facts.remotePort = settings.remotePort;
}

const LinkStepTexts& NetworkLink::StepTexts() const {
    return kNetworkTexts;
}

// The address is read once, for the whole run: a broadcast address is refused without
// asking anything, then "TEST" must be acknowledged.
LinkResult NetworkLink::FindModule(ILinkHost& host) {
    // Stored in the facts before the check, so that a refused address can still be read from them.
    m_address = m_facts.address = host.GetModuleAddress();
    // No exchange has taken place, so the failure carries no reply and an empty cause.
    if (IsBroadcastAddress(m_address))
        return LinkFailure{BroadcastFailure(m_address), std::nullopt, {}};
    m_facts.timeoutMs = m_settings.linkTestTimeoutMs;
    LinkCause cause;
    const ModuleReply reply = TestLink(m_settings, m_address, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{LinkTestFailure(reply, m_address), reply, std::move(cause)};
}

// The erase is requested by sending the header record, with a longer wait than other records get:
// 5000 ms against 1000 by default.
LinkResult NetworkLink::Erase(ILinkHost& /*host*/, std::string_view header) {
    m_facts.timeoutMs = m_settings.eraseTimeoutMs;
    LinkCause cause;
    // Qualified because the member SendRecord would otherwise hide the free function.
    const ModuleReply reply = quelvar::SendRecord(header, m_address, m_settings,
                                                  m_settings.eraseTimeoutMs, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{NetworkEraseFailure(reply, header), reply, std::move(cause)};
}

void NetworkLink::BeginSending(ILinkHost& /*host*/) {
    m_facts.timeoutMs = m_settings.recordTimeoutMs;
}

LinkResult NetworkLink::SendRecord(std::size_t number, std::string_view record) {
    LinkCause cause;
    const ModuleReply reply = quelvar::SendRecord(record, m_address, m_settings,
                                                  m_settings.recordTimeoutMs, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{NetworkSendingFailure(reply, number, record), reply, std::move(cause)};
}

// The bar counts the records before the one just acknowledged.
std::size_t NetworkLink::ProgressAfter(std::size_t index) const {
    // After the record at index 4 the bar stands at 4, not 5.
    return index;
}

LinkResult NetworkLink::WaitFlashResult(ILinkHost& /*host*/) {
    m_facts.timeoutMs = m_settings.flashTimeoutMs;
    LinkCause cause;
    // Nothing is sent from here; the default wait is 80000 ms, or 80 seconds.
    const ModuleReply reply = quelvar::WaitFlashResult(m_address, m_settings,
                                                       m_settings.flashTimeoutMs, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{NetworkFlashingFailure(reply), reply, std::move(cause)};
}

} // namespace quelvar

/*
 * Carries out the steps of a firmware upload over a COM port: wait for the hook, erase, send the
 * records, wait for the flash result. Each step hands the run's ComPortRun to one exchange
 * function and turns any reply but REPLY_ACK into a LinkFailure, worded from that step's own
 * table. BeginStep notes the port and time-out in m_facts, which the caller can read and
 * SendRecord relies on, so BeginSending must come before the first record.
 */
#include "seriallink/SerialLink.h"

#include "seriallink/SerialBootloader.h"

#include <string>
#include <utility>

namespace quelvar {

namespace {

constexpr LinkStepTexts kSerialTexts = {"Wait for bootloader hook...", "Bootloader hook -> OK",
                                        "Bootloader hook", "Flash firmware..."};

// Columns of every row: reply, record type, status text, reason line, box text, caption,
// order. A table's catch-all is its last row. {port} is the text of a port that cannot be
// opened; every step that opens the port has a row for it.

constexpr FailureRow kHook[] = {
    {REPLY_NONE, kAnyType, "Bootloader hook not received...",
     "Bootloader hook -> Bootloader hook not received...", "Bootloader hook not received...",
     "Bootloader hook wait error"},
    {REPLY_PORT_ERROR, kAnyType, "Can not open COM port...", "Bootloader hook -> {port}", "{port}",
     "Bootloader hook wait error"},
    {kAnyOtherReply, kAnyType, "Bootloader hook not received...", "Bootloader hook -> Unknow error",
     "Unknown error during bootloader hook waiting", "Unknown error"},
};

// The catch-all has to stay last, so the row for the port goes in before it instead of being
// appended to the shared rows.
constexpr auto kErase =
    JoinRows(kEraseFirstRows,
             {{REPLY_PORT_ERROR, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> {port}", "{port}", "Flash buffer erase error"}},
             kEraseCatchAll);

// Sending is looked up by record type as well as by reply. The port row takes any type, since the
// port can fail to open for any record.
constexpr auto kSending =
    JoinRows(kSendingFirstRows, kAddressAndCountRefusals,
             {{REPLY_PORT_ERROR, kAnyType, "Firmware sending error...",
               "Firmware sending -> {port}", "{port}", "Firmware sending error"}},
             kSendingCatchAll);

constexpr auto kFlashing =
    JoinRows(kFlashingFirstRows,
             {{REPLY_PORT_ERROR, kAnyType, "Firmware flashing error...",
               "Firmware flashing -> {port}", "{port}", "Firmware flashing error"}},
             kFlashingCatchAll);

// "Can not open port COM3..." for the port at index 2.
std::string PortText(int portIndex) {
    // Indexes count from 0 and COM names from 1.
    return "Can not open port COM" + std::to_string(portIndex + 1) + "...";
}

} // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr at
// namespace scope would otherwise be visible in this file only.
constexpr LinkFailureTables kSerialFailureTables = {kHook, kErase, kSending, kFlashing};

StepFailure BootloaderHookFailure(ModuleReply reply, int portIndex) {
    // The port text is made for every failure, whichever row is found; only rows that contain
    // {port} have a use for it.
    return ComposeFailure(FindFailureRow(kHook, reply), {.port = PortText(portIndex)});
}

StepFailure SerialEraseFailure(ModuleReply reply, std::string_view header, int portIndex) {
    return ComposeFailure(FindFailureRow(kErase, reply),
                          {.header = header, .port = PortText(portIndex)});
}

StepFailure SerialSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                 std::string_view record, int portIndex) {
    return ComposeFailure(
        FindFailureRow(kSending, reply, RecordType(record)),
        {.recordNumber = recordNumber, .record = record, .port = PortText(portIndex)});
}

StepFailure SerialFlashingFailure(ModuleReply reply, int portIndex) {
    return ComposeFailure(FindFailureRow(kFlashing, reply), {.port = PortText(portIndex)});
}

// The settings are copied, but `cancel` is only pointed to: it must outlive the link, and may be
// null.
SerialLink::SerialLink(const SerialSettings& settings, const CancelRequest* cancel)
    : m_settings(settings), m_cancel(cancel) {
    m_facts.link = UploadLink::Serial;
}

const LinkStepTexts& SerialLink::StepTexts() const {
    return kSerialTexts;
}

ComPortRun& SerialLink::Ports() {
    // Later steps must get the same object, because it remembers the claims and which device the
    // run opened first. After Release the next call makes a new one, which starts without either.
    if (!m_ports)
        m_ports.emplace(m_settings.resolveComPort);
    return *m_ports;
}

int SerialLink::BeginStep(ILinkHost& host, unsigned timeoutMs) {
    m_facts.comPortIndex = host.GetComPortIndex();
    m_facts.timeoutMs = timeoutMs;
    return m_facts.comPortIndex;
}

// The bootloader announces itself with the hook byte, which is answered.
LinkResult SerialLink::FindModule(ILinkHost& host) {
    const int port = BeginStep(host, m_settings.hookTimeoutMs);
    LinkCause cause;
    const ModuleReply reply = WaitBootloaderHook(Ports(), port, m_settings, &cause, m_cancel);
    // A cancelled wait arrives here as no reply, so it is reported through the same row as a
    // time-out.
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{BootloaderHookFailure(reply, port), reply, std::move(cause)};
}

LinkResult SerialLink::Erase(ILinkHost& host, std::string_view header) {
    const int port = BeginStep(host, m_settings.eraseTimeoutMs);
    LinkCause cause;
    // The header is itself the erase request: its acknowledgement ends the step, which is why it
    // waits for the erase time-out and not the shorter one of a record.
    const ModuleReply reply =
        SerialSendHeader(Ports(), port, header, m_settings.eraseTimeoutMs, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{SerialEraseFailure(reply, header, port), reply, std::move(cause)};
}

void SerialLink::BeginSending(ILinkHost& host) {
    // The returned index is not needed here, as SendRecord takes it from m_facts.
    BeginStep(host, m_settings.recordTimeoutMs);
}

LinkResult SerialLink::SendRecord(std::size_t number, std::string_view record) {
    // There is no host to ask here, so all records go to the port noted by BeginSending; another
    // choice in the window takes effect at the next step.
    const int port = m_facts.comPortIndex;
    LinkCause cause;
    const ModuleReply reply =
        SerialSendRecord(Ports(), port, record, m_settings.recordTimeoutMs, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{SerialSendingFailure(reply, number, record, port), reply, std::move(cause)};
}

// The bar counts the records acknowledged so far.
std::size_t SerialLink::ProgressAfter(std::size_t index) const {
    // `index` counts from 0: once the record at index 4 is acknowledged, the bar stands at 5.
    return index + 1;
}

// Nothing is sent: the module flashes once it has the end record, and reports.
LinkResult SerialLink::WaitFlashResult(ILinkHost& host) {
    const int port = BeginStep(host, m_settings.flashTimeoutMs);
    LinkCause cause;
    const ModuleReply reply = SerialWaitFlashResult(Ports(), port, m_settings, &cause, m_cancel);
    if (reply == REPLY_ACK)
        return std::nullopt;
    return LinkFailure{SerialFlashingFailure(reply, port), reply, std::move(cause)};
}

} // namespace quelvar

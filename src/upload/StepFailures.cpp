/*
 * Turns a module's reply into the StepFailure that an upload step reports, worded for a network or
 * a serial link. Constant tables, one for each step and link, pair a reply, and in sending also a
 * record type, with text templates. The erase, sending and flashing tables are joined at compile
 * time from shared rows and the link's own, with a catch-all at the end. The functions further
 * down pick a row by the reply and have ComposeFailure fill placeholders such as {address},
 * {record} or {port}. A broadcast address has a fixed row and needs no lookup.
 */
#include "upload/StepFailures.h"

namespace quelvar {

namespace {

// Columns of every row: reply, record type, status text, reason line, box text, caption,
// order. A table's catch-all is its last row.

// The failures that no reply selects, a row each.

constexpr FailureRow kBroadcast = {
    kAnyOtherReply,
    kAnyType,
    "Network error...",
    "Link test -> Specified address is broadcast",
    "The IP address {address} is a broadcast IP address.\r\nYou must specify the IP address of "
    "the module to flash.",
    "Network error"};

constexpr FailureRow kFileOpen = {kAnyOtherReply,
                                  kAnyType,
                                  "Firmware file checking error...",
                                  "Local firmware check -> Can not open file \"{path}\"",
                                  "The file \"{path}\" can not be open",
                                  "Can not open a file"};

constexpr FailureRow kBadFile = {
    kAnyOtherReply,
    kAnyType,
    "Firmware file checking error...",
    "Local firmware check -> {detail}",
    "Record #{number} has bad format. The file \"{path}\" is not a valid S19 Firmware File",
    "Invalid file"};

// The first step's tables, each link's own.

constexpr FailureRow kNetworkLinkTest[] = {
    {REPLY_NONE, kAnyType, "Network error...", "Link test -> Can not join {address}",
     "Can not join {address}", "Link test error"},
    {REPLY_SOCKET_ERROR, kAnyType, "Network error...", "Link test -> Socket error", "Socket error",
     "Link test error"},
    {kAnyOtherReply, kAnyType, "Network error...", "Link test -> Unknow error",
     "Unknown error during link test", "Unknown error"},
};

// Only the port error row holds {port}, so the COM port is named when it could not be opened,
// while silence from the module gives the plain hook text. A socket error has no row here and
// comes under the catch-all.
constexpr FailureRow kSerialHook[] = {
    {REPLY_NONE, kAnyType, "Bootloader hook not received...",
     "Bootloader hook -> Bootloader hook not received...", "Bootloader hook not received...",
     "Bootloader hook wait error"},
    {REPLY_PORT_ERROR, kAnyType, "Can not open COM port...", "Bootloader hook -> {port}", "{port}",
     "Bootloader hook wait error"},
    {kAnyOtherReply, kAnyType, "Bootloader hook not received...", "Bootloader hook -> Unknow error",
     "Unknown error during bootloader hook waiting", "Unknown error"},
};

// Rows that both links' tables hold, written once.

constexpr FailureRow kEraseFirstRows[] = {
    {REPLY_NONE, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> No response from module",
     "No response from module during flash buffer erase", "Flash buffer erase error"},
    {REPLY_BAD_FORMAT, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> Record #0 ({header}) has bad format",
     "Record #0 ({header}) has bad format", "Flash buffer erase error"},
    {REPLY_ERASE_FAILED, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> Can not erase flash buffer", "Can not erase flash buffer",
     "Flash buffer erase error"},
};
// Kept apart from the first rows so that a link's own rows can be joined in between and the
// catch-all still ends the table.
constexpr FailureRow kEraseCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Flash buffer erase error...", "Flash buffer erase -> Unknow error",
     "Unknown error during flash buffer erase", "Unknown error"},
};

// For a write failure the record type decides the text: type 3 names the record that could not be
// written, type 7 speaks of the Firmware ready flag. The row for other types has the same texts as
// the catch-all but adds kBoxFirst, so it is not redundant. Rows with a type must stay ahead of
// the kAnyType row for the same reply.
constexpr FailureRow kSendingFirstRows[] = {
    {REPLY_NONE, kAnyType, "Firmware sending error...",
     "Firmware sending -> No response from module",
     "No response from module during firmware sending", "Firmware sending error"},
    {REPLY_BAD_FORMAT, kAnyType, "Firmware sending error...", "{detail}",
     "Record #{number} ({record}) has bad format", "Firmware sending error"},
    {REPLY_WRITE_FAILED, '3', "Firmware sending error...", "Firmware sending -> {detail}",
     "Can not write record #{number} ({record}) into flash buffer", "Firmware sending error",
     kBoxFirst},
    {REPLY_WRITE_FAILED, '7', "Firmware sending error...",
     "Firmware sending -> Can not write Firmware ready flag into flash buffer",
     "Can not write Firmware ready flag into flash buffer", "Firmware sending error", kBoxFirst},
    {REPLY_WRITE_FAILED, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
};
// The same reply means different things by record type. A bad count on a type 5 record says that
// its count differs from the records received; on type 7 it says that the S5 record had not been
// sent yet. A bad address on type 3 means the record does not fit the buffer, on type 7 that the
// start address does not suit. Other types get the unknown error text, still with kBoxFirst.
constexpr FailureRow kAddressAndCountRefusals[] = {
    {REPLY_BAD_ADDRESS, '3', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) does not fit into flash buffer", "Firmware sending error",
     kBoxFirst},
    {REPLY_BAD_ADDRESS, '7', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) is not compatible with firmware start address",
     "Firmware sending error", kBoxFirst},
    {REPLY_BAD_ADDRESS, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
    {REPLY_BAD_COUNT, '5', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) does not correspond to number of received records",
     "Firmware sending error", kBoxFirst},
    {REPLY_BAD_COUNT, '7', "Firmware sending error...",
     "Firmware sending -> S7 record sended before S5 record has been sent",
     "S7 record sended before S5 record has been sent", "Firmware sending error", kBoxFirst},
    {REPLY_BAD_COUNT, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
};
// Takes the replies without a row of their own, and unlike the refusals above it leaves the order
// column at its default.
constexpr FailureRow kSendingCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error"},
};

// REPLY_NAK has a row only in this step: here it means that the firmware was not flashed, while in
// the erase and sending tables it comes under the catch-all.
constexpr FailureRow kFlashingFirstRows[] = {
    {REPLY_NONE, kAnyType, "Firmware flashing error...",
     "Firmware flashing -> No response from module",
     "No response from module during firmware flashing", "Firmware flashing error"},
    {REPLY_NAK, kAnyType, "Firmware flashing error...",
     "Firmware flashing -> Firmware has not been flashed", "Firmware has not been flashed",
     "Firmware flashing error"},
};
constexpr FailureRow kFlashingCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Firmware flashing error...", "Firmware flashing -> Unknown error",
     "Unknown error during firmware flashing", "Unknown error"},
};

// Each link's tables: the shared rows, and in their places the link's own.

constexpr auto kNetworkErase =
    JoinRows(kEraseFirstRows,
             {{REPLY_WRITE_FAILED, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> Can not backup network parameters in flash buffer",
               "Can not backup network parameters in flash buffer", "Flash buffer erase error"},
              {REPLY_SOCKET_ERROR, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> Socket error", "Socket error", "Flash buffer erase error"}},
             kEraseCatchAll);

// There is no REPLY_WRITE_FAILED row here: the backup of network parameters belongs to the network
// table, so on a serial link that reply gives the unknown erase error.
constexpr auto kSerialErase =
    JoinRows(kEraseFirstRows,
             {{REPLY_PORT_ERROR, kAnyType, "Flash buffer erase error...",
               "Flash buffer erase -> {port}", "{port}", "Flash buffer erase error"}},
             kEraseCatchAll);

// REPLY_BUSY, for another PC already loading the module, has a row on the network link only; over
// serial it would end in the catch-all.
constexpr auto kNetworkSending = JoinRows(
    kSendingFirstRows,
    {{REPLY_BUSY, kAnyType, "Firmware sending error...",
      "Firmware sending -> Another PC is currently loading a firmware on the module",
      "Another PC is currently loading a firmware on the module", "Firmware sending error"},
     {REPLY_SOCKET_ERROR, kAnyType, "Firmware sending error...", "Firmware sending -> Socket error",
      "Socket error", "Firmware sending error"}},
    kAddressAndCountRefusals, kSendingCatchAll);

// The serial link's own row follows the refusals, while the network's rows precede them. No reply
// occurs in both groups, so this does not change which row fits; only the catch-all has to stay
// last.
constexpr auto kSerialSending =
    JoinRows(kSendingFirstRows, kAddressAndCountRefusals,
             {{REPLY_PORT_ERROR, kAnyType, "Firmware sending error...",
               "Firmware sending -> {port}", "{port}", "Firmware sending error"}},
             kSendingCatchAll);

constexpr auto kNetworkFlashing =
    JoinRows(kFlashingFirstRows,
             {{REPLY_SOCKET_ERROR, kAnyType, "Firmware flashing error...",
               "Firmware flashing -> Socket error", "Socket error", "Firmware flashing error"}},
             kFlashingCatchAll);

constexpr auto kSerialFlashing =
    JoinRows(kFlashingFirstRows,
             {{REPLY_PORT_ERROR, kAnyType, "Firmware flashing error...",
               "Firmware flashing -> {port}", "{port}", "Firmware flashing error"}},
             kFlashingCatchAll);

// "Can not open port COM3..." for the port at index 2.
std::string PortText(int portIndex) {
    // The index counts from 0 and COM names from 1, so index 0 gives COM1.
    return "Can not open port COM" + std::to_string(portIndex + 1) + "...";
}

} // namespace

// The tables go in by position, in step order: link, erase, sending, flashing. The functions below
// read them by those names, so a swap would make one step report another's texts.
constexpr LinkFailureTables kNetworkFailureTables = {kNetworkLinkTest, kNetworkErase,
                                                     kNetworkSending, kNetworkFlashing};
constexpr LinkFailureTables kSerialFailureTables = {kSerialHook, kSerialErase, kSerialSending,
                                                    kSerialFlashing};

StepFailure BroadcastFailure(const std::string& address) {
    return ComposeFailure(kBroadcast, {.address = address});
}

StepFailure LinkTestFailure(ModuleReply reply, const std::string& address) {
    return ComposeFailure(FindFailureRow(kNetworkFailureTables.link, reply), {.address = address});
}

// The header fills the bad format text, which calls it record #0; the other erase rows have no use
// for it.
StepFailure NetworkEraseFailure(ModuleReply reply, std::string_view header) {
    return ComposeFailure(FindFailureRow(kNetworkFailureTables.erase, reply), {.header = header});
}

StepFailure NetworkSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                  std::string_view record) {
    // The type taken from the record narrows the choice among rows with the same reply. The other
    // steps look up by reply alone.
    return ComposeFailure(FindFailureRow(kNetworkFailureTables.sending, reply, RecordType(record)),
                          {.recordNumber = recordNumber, .record = record});
}

StepFailure NetworkFlashingFailure(ModuleReply reply) {
    return ComposeFailure(FindFailureRow(kNetworkFailureTables.flashing, reply), {});
}

StepFailure BootloaderHookFailure(ModuleReply reply, int portIndex) {
    // The port text is made for any reply, though only the port error row shows it. It is a
    // temporary that lives until ComposeFailure has returned, so a view of it must not be kept
    // longer.
    return ComposeFailure(FindFailureRow(kSerialFailureTables.link, reply),
                          {.port = PortText(portIndex)});
}

StepFailure SerialEraseFailure(ModuleReply reply, std::string_view header, int portIndex) {
    return ComposeFailure(FindFailureRow(kSerialFailureTables.erase, reply),
                          {.header = header, .port = PortText(portIndex)});
}

StepFailure SerialSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                 std::string_view record, int portIndex) {
    // As on the network, reply and record type pick the row, but from the serial table, and the
    // port text is supplied as well for REPLY_PORT_ERROR.
    return ComposeFailure(
        FindFailureRow(kSerialFailureTables.sending, reply, RecordType(record)),
        {.recordNumber = recordNumber, .record = record, .port = PortText(portIndex)});
}

// Silence and a refusal give fixed texts; the port index matters only when the port itself failed.
StepFailure SerialFlashingFailure(ModuleReply reply, int portIndex) {
    return ComposeFailure(FindFailureRow(kSerialFailureTables.flashing, reply),
                          {.port = PortText(portIndex)});
}

StepFailure FileOpenFailure(const std::string& path) {
    return ComposeFailure(kFileOpen, {.path = path});
}

StepFailure BadFileFailure(std::size_t recordNumber, const std::string& path) {
    return ComposeFailure(kBadFile, {.path = path, .recordNumber = recordNumber});
}

std::string CannotOpenFileText(const std::string& path) {
    return FillFailureText(kFileOpen.boxText, {.path = path});
}

std::string BadFormatFileText(std::size_t recordNumber, const std::string& path) {
    return FillFailureText(kBadFile.boxText, {.path = path, .recordNumber = recordNumber});
}

} // namespace quelvar

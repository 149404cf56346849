#include "upload/StepFailures.h"

#include "firmware/LocalCheck.h"

namespace quelvar {

namespace {

// "Record #N (TEXT)" followed by `rest`.
std::string RecordText(std::size_t number, std::string_view record, const char* rest) {
    return "Record #" + std::to_string(number) + " (" + std::string(record) + ")" + rest;
}

// A failure whose log line is the step's prefix followed by the box text.
StepFailure Prefixed(const std::string& status, const std::string& prefix, const std::string& box,
                     const std::string& caption, bool boxFirst = false) {
    return {status, prefix + box, box, caption, boxFirst};
}

} // namespace

std::string PortText(int portIndex) {
    return "Can not open port COM" + std::to_string(portIndex + 1) + "...";
}

StepFailure BroadcastFailure(const std::string& address) {
    return {"Network error...", "Link test -> Specified address is broadcast",
            "The IP address " + address +
                " is a broadcast IP address.\r\nYou must specify the IP address of the module "
                "to flash.",
            "Network error"};
}

StepFailure LinkTestFailure(ModuleReply reply, const std::string& address) {
    const std::string status = "Network error...";
    const std::string prefix = "Link test -> ";
    switch (reply) {
    case REPLY_NONE:
        return Prefixed(status, prefix, "Can not join " + address, "Link test error");
    case REPLY_SOCKET_ERROR:
        return Prefixed(status, prefix, "Socket error", "Link test error");
    default:
        return {status, prefix + "Unknow error", "Unknown error during link test", "Unknown error"};
    }
}

StepFailure BootloaderHookFailure(ModuleReply reply, const std::string& portText) {
    const std::string prefix = "Bootloader hook -> ";
    const std::string caption = "Bootloader hook wait error";
    switch (reply) {
    case REPLY_NONE:
        return Prefixed("Bootloader hook not received...", prefix,
                        "Bootloader hook not received...", caption);
    case REPLY_PORT_ERROR:
        return Prefixed("Can not open COM port...", prefix, portText, caption);
    default:
        return {"Bootloader hook not received...", prefix + "Unknow error",
                "Unknown error during bootloader hook waiting", "Unknown error"};
    }
}

StepFailure FileOpenFailure(const std::string& path) {
    return {"Firmware file checking error...",
            "Local firmware check -> Can not open file \"" + path + "\"", CannotOpenFileText(path),
            "Can not open a file"};
}

StepFailure BadFileFailure(std::size_t recordNumber, const std::string& path) {
    return Prefixed("Firmware file checking error...", "Local firmware check -> ",
                    BadFormatFileText(recordNumber, path), "Invalid file");
}

StepFailure EraseFailure(UploadLink link, ModuleReply reply, std::string_view header,
                         const std::string& portText) {
    const std::string status = "Flash buffer erase error...";
    const std::string prefix = "Flash buffer erase -> ";
    const std::string caption = "Flash buffer erase error";
    const bool network = link == UploadLink::Network;
    switch (reply) {
    case REPLY_NONE:
        return {status, prefix + "No response from module",
                "No response from module during flash buffer erase", caption};
    case REPLY_BAD_FORMAT:
        return Prefixed(status, prefix, RecordText(0, header, " has bad format"), caption);
    case REPLY_ERASE_FAILED:
        return Prefixed(status, prefix, "Can not erase flash buffer", caption);
    case REPLY_WRITE_FAILED:
        if (network)
            return Prefixed(status, prefix, "Can not backup network parameters in flash buffer",
                            caption);
        break;
    case REPLY_SOCKET_ERROR:
        if (network)
            return Prefixed(status, prefix, "Socket error", caption);
        break;
    case REPLY_PORT_ERROR:
        if (!network)
            return Prefixed(status, prefix, portText, caption);
        break;
    default:
        break;
    }
    return {status, prefix + "Unknow error", "Unknown error during flash buffer erase",
            "Unknown error"};
}

StepFailure SendingFailure(UploadLink link, ModuleReply reply, std::size_t recordNumber,
                           std::string_view record, const std::string& portText) {
    const std::string status = "Firmware sending error...";
    const std::string prefix = "Firmware sending -> ";
    const std::string caption = "Firmware sending error";
    const bool network = link == UploadLink::Network;
    const char type = record.size() > 1 ? record[1] : '\0';
    // The rows that name a record refuse it by its type; another type is an unknown error,
    // still with the message box first.
    const auto byType = [&](const char* rest) {
        return Prefixed(status, prefix, RecordText(recordNumber, record, rest), caption, true);
    };
    const StepFailure unknown = {status, prefix + "Unknow error",
                                 "Unknow error during firmware sending", "Unknow error"};
    StepFailure unknownBoxFirst = unknown;
    unknownBoxFirst.boxFirst = true;

    switch (reply) {
    case REPLY_NONE:
        return {status, prefix + "No response from module",
                "No response from module during firmware sending", caption};
    case REPLY_BAD_FORMAT: {
        const std::string detail = RecordText(recordNumber, record, " has bad format");
        return {status, detail, detail, caption};
    }
    case REPLY_WRITE_FAILED:
        if (type == '3')
            return Prefixed(status, prefix,
                            "Can not write record #" + std::to_string(recordNumber) + " (" +
                                std::string(record) + ") into flash buffer",
                            caption, true);
        if (type == '7')
            return Prefixed(status, prefix, "Can not write Firmware ready flag into flash buffer",
                            caption, true);
        return unknownBoxFirst;
    case REPLY_BUSY:
        if (network)
            return Prefixed(status, prefix,
                            "Another PC is currently loading a firmware on the module", caption);
        return unknown;
    case REPLY_SOCKET_ERROR:
        if (network)
            return Prefixed(status, prefix, "Socket error", caption);
        return unknown;
    case REPLY_PORT_ERROR:
        if (!network)
            return Prefixed(status, prefix, portText, caption);
        return unknown;
    case REPLY_BAD_ADDRESS:
        if (type == '3')
            return byType(" does not fit into flash buffer");
        if (type == '7')
            return byType(" is not compatible with firmware start address");
        return unknownBoxFirst;
    case REPLY_BAD_COUNT:
        if (type == '5')
            return byType(" does not correspond to number of received records");
        if (type == '7')
            return Prefixed(status, prefix, "S7 record sended before S5 record has been sent",
                            caption, true);
        return unknownBoxFirst;
    default:
        return unknown;
    }
}

StepFailure FlashingFailure(UploadLink link, ModuleReply reply, const std::string& portText) {
    const std::string status = "Firmware flashing error...";
    const std::string prefix = "Firmware flashing -> ";
    const std::string caption = "Firmware flashing error";
    const bool network = link == UploadLink::Network;
    switch (reply) {
    case REPLY_NONE:
        return {status, prefix + "No response from module",
                "No response from module during firmware flashing", caption};
    case REPLY_NAK:
        return Prefixed(status, prefix, "Firmware has not been flashed", caption);
    case REPLY_SOCKET_ERROR:
        if (network)
            return Prefixed(status, prefix, "Socket error", caption);
        break;
    case REPLY_PORT_ERROR:
        if (!network)
            return Prefixed(status, prefix, portText, caption);
        break;
    default:
        break;
    }
    return {status, prefix + "Unknown error", "Unknown error during firmware flashing",
            "Unknown error"};
}

} // namespace quelvar

/*
 * Turns answers, request decisions and raw bytes into short texts for printed lines; AnswerText
 * runs reason letters through Printable so that a control character cannot break a line.
 */
#include "module-sim/EventText.h"

#include "netlink/ReplyDecoding.h"

#include <cstdio>

namespace quelvar::modulesim {

std::string Printable(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0xE9 would otherwise be widened to a negative int and print as
        // FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string AnswerText(const Answer& answer) {
    if (answer.empty)
        return "an empty datagram";
    if (!answer.noise.empty()) {
        std::string text = "noise";
        for (const std::uint8_t byte : answer.noise) {
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02X", byte);
            text += digits;
        }
        return text;
    }
    // Tested before the status, since an oversized answer that begins with ACK would otherwise
    // read as a plain "ACK".
    if (answer.length > kReplyBufferSize)
        return "ACK padded to " + std::to_string(answer.length) + " bytes (oversized)";
    if (answer.status == kReplyAck)
        return "ACK";
    if (answer.status == kReplyNak) {
        if (answer.reason == 0)
            return "NAK without reason letter";
        return "NAK '" + Printable(std::string(1, static_cast<char>(answer.reason))) + "'";
    }
    // The text takes 38 characters plus the terminator, so a longer wording needs a larger buffer.
    char status[40];
    std::snprintf(status, sizeof status, "status byte 0x%02X (neither ACK nor NAK)", answer.status);
    return status;
}

std::string RequestName(const Decision& decision) {
    switch (decision.step) {
    case ModuleStep::Test:
        return "link test";
    case ModuleStep::Erase:
        return "header (record #0)";
    default:
        return "record #" + std::to_string(decision.recordNumber);
    }
}

} // namespace quelvar::modulesim

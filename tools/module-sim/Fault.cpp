/*
 * Converts faults between their command-line text and the Fault struct, and tells which ones a
 * transport cannot carry. ParseFault splits the text at colons, then reads place, kind and
 * argument in that order, because the kind decides how the argument is read. One name table serves
 * both directions, so parsing and FaultText agree on the spelling. Parsing knows nothing of the
 * transport: FaultUnsupportedReason is a separate check on the finished fault.
 */
#include "module-sim/Fault.h"

#include "link/ModuleReply.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace quelvar::modulesim {

namespace {

// Keeps empty parts, so "late:" gives "late" and "", and an empty text gives one empty part. The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> SplitAtColons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

// Succeeds only when the whole text is one number that fits the type: "12x", "+5", " 5" and an
// overflowing value all fail. Base 16 takes digits without a "0x" prefix. After a failure `value`
// may still have changed, as "12x" stores 12, so callers must drop it.
template <typename Number> bool ReadNumber(std::string_view text, Number& value, int base = 10) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

bool ReadWhere(std::string_view text, Fault& fault) {
    if (text == "test") {
        fault.at = FaultAt::Test;
    } else if (text == "erase") {
        fault.at = FaultAt::Erase;
    } else if (text == "record") {
        fault.at = FaultAt::Record;
    } else if (text == "flash") {
        fault.at = FaultAt::Flash;
    } else {
        // Anything but the four words must be a number: "3" becomes Record with number 3, and "0"
        // means the header. The word "record" leaves the number unset, which stands for every
        // request after the header.
        std::size_t number = 0;
        if (!ReadNumber(text, number))
            return false;
        fault.at = FaultAt::Record;
        fault.recordNumber = number;
    }
    return true;
}

struct KindName {
    FaultKind kind;
    std::string_view name;
};

// A kind missing here cannot be parsed and is written as "?". Names must stay unique and free of
// colons, since the text is split at colons before the lookup.
constexpr KindName kKindNames[] = {
    {FaultKind::Nak, "nak"},
    {FaultKind::UnknownLetter, "unknown-letter"},
    {FaultKind::BadStatus, "bad-status"},
    {FaultKind::Silence, "silence"},
    {FaultKind::Late, "late"},
    {FaultKind::OtherPort, "other-port"},
    {FaultKind::OtherAddress, "other-address"},
    {FaultKind::Oversized, "oversized"},
    {FaultKind::Empty, "empty"},
    {FaultKind::Noise, "noise"},
    {FaultKind::Vanish, "vanish"},
    {FaultKind::HookFirst, "hook-first"},
};

std::string_view NameOf(FaultKind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    return "?";
}

bool ReadNoise(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error) {
    // The even length guarantees that each step of the loop below gets two full digits; 64 bytes
    // are 128 characters.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kLongestNoise) {
        error = "the bytes of noise are 1 to 64 hexadecimal digit pairs";
        return false;
    }
    bytes.clear();
    for (std::size_t pos = 0; pos < text.size(); pos += 2) {
        unsigned byte = 0;
        // "F000FF" is read as F0, 00, FF. A bad pair can leave earlier bytes in `bytes`, which
        // does no harm because ParseFault then returns no fault.
        if (!ReadNumber(text.substr(pos, 2), byte, 16)) {
            error = "the bytes of noise are 1 to 64 hexadecimal digit pairs";
            return false;
        }
        if (byte == kNoiseForbiddenByte) {
            error = "noise never holds 07, the bootloader's hook";
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

// Reads the kind's argument (`argument` is nothing when the text has none).
bool ReadArgument(std::optional<std::string_view> argument, Fault& fault, std::string& error) {
    switch (fault.kind) {
    case FaultKind::Nak:
        if (argument) {
            if (argument->size() != 1) {
                error = "the reason letter of nak is one character";
                return false;
            }
            fault.letter = static_cast<std::uint8_t>((*argument)[0]);
        }
        return true;
    case FaultKind::BadStatus:
        if (argument) {
            unsigned status = 0;
            // The size limit keeps the value within a byte, so the cast below loses nothing; "100"
            // is refused here.
            if (argument->size() > 2 || !ReadNumber(*argument, status, 16)) {
                error = "the status of bad-status is one byte in hexadecimal";
                return false;
            }
            fault.status = static_cast<std::uint8_t>(status);
        }
        // Checked on the parsed value, so "6" is refused just like "06".
        if (fault.status == kReplyAck || fault.status == kReplyNak) {
            error = "bad-status needs a first byte other than ACK (06) and NAK (15)";
            return false;
        }
        return true;
    case FaultKind::Late:
        // The only kind whose argument is required: without one there is no delay to apply.
        if (!argument || !ReadNumber(*argument, fault.delayMs)) {
            error = "late needs a delay in milliseconds (late:MS)";
            return false;
        }
        return true;
    case FaultKind::Oversized:
        if (argument && !ReadNumber(*argument, fault.length)) {
            error = "the length of oversized is a number of bytes";
            return false;
        }
        // Stands outside the argument test, so the default length passes through it too;
        // "oversized:10" fails and "oversized:11" is the shortest accepted.
        if (fault.length < kShortestOversizedReply || fault.length > 65000) {
            error = "an oversized reply is 11 to 65000 bytes long";
            return false;
        }
        return true;
    case FaultKind::Noise:
        return !argument || ReadNoise(*argument, fault.noise, error);
    case FaultKind::HookFirst:
        // The number is read into fault.hooks before its range is tested, so the order of these
        // conditions matters.
        if (argument && (!ReadNumber(*argument, fault.hooks) || fault.hooks == 0 ||
                         fault.hooks > kMostHooksFirst)) {
            error = "hook-first sends 1 to 100000 hook bytes (hook-first:N)";
            return false;
        }
        return true;
    // Even an empty argument is refused, so "silence:" fails where "silence" passes.
    default:
        if (argument) {
            error = "this fault takes no argument";
            return false;
        }
        return true;
    }
}

} // namespace

std::optional<Fault> ParseFault(std::string_view text, std::string& error) {
    const std::vector<std::string_view> parts = SplitAtColons(text);
    // Two parts mean no argument and three mean one. A further colon is refused, so an argument
    // cannot contain a colon itself.
    if (parts.size() < 2 || parts.size() > 3) {
        error = "a fault is WHERE:KIND or WHERE:KIND:ARG";
        return std::nullopt;
    }
    Fault fault;
    if (!ReadWhere(parts[0], fault)) {
        error = "unknown place \"" + std::string(parts[0]) +
                "\" (test, erase, record, flash or a record number)";
        return std::nullopt;
    }
    bool known = false;
    for (const KindName& entry : kKindNames) {
        if (entry.name == parts[1]) {
            fault.kind = entry.kind;
            known = true;
        }
    }
    if (!known) {
        error = "unknown fault \"" + std::string(parts[1]) + "\"";
        return std::nullopt;
    }
    // Keeps "no argument" apart from "empty argument": "nak" is a NAK without a letter, while
    // "nak:" is an error.
    const std::optional<std::string_view> argument =
        parts.size() == 3 ? std::optional(parts[2]) : std::nullopt;
    if (!ReadArgument(argument, fault, error))
        return std::nullopt;
    return fault;
}

// Writes defaults out where the kind has a value, so "record:bad-status" comes back as
// "record:bad-status:07" and "3:oversized" as "3:oversized:11". Both forms parse to equal faults.
std::string FaultText(const Fault& fault) {
    std::string text;
    switch (fault.at) {
    case FaultAt::Test:
        text = "test";
        break;
    case FaultAt::Erase:
        text = "erase";
        break;
    case FaultAt::Record:
        text = fault.recordNumber ? std::to_string(*fault.recordNumber) : "record";
        break;
    case FaultAt::Flash:
        text = "flash";
        break;
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "literal" +
    // std::string.
    text.append(":").append(NameOf(fault.kind));
    switch (fault.kind) {
    case FaultKind::Nak:
        // Letter 0 means no reason, and leaving the argument out makes ParseFault restore that 0.
        if (fault.letter != 0)
            text.append(":").push_back(static_cast<char>(fault.letter));
        break;
    case FaultKind::BadStatus: {
        char status[4];
        std::snprintf(status, sizeof status, "%02X", fault.status);
        text.append(":").append(status);
        break;
    }
    case FaultKind::Late:
        text.append(":").append(std::to_string(fault.delayMs));
        break;
    case FaultKind::Oversized:
        text.append(":").append(std::to_string(fault.length));
        break;
    case FaultKind::HookFirst:
        text.append(":").append(std::to_string(fault.hooks));
        break;
    case FaultKind::Noise: {
        // Empty noise stands for the default bytes, so the colon is left out as well: "noise:"
        // would be refused when read back.
        if (!fault.noise.empty())
            text += ":";
        for (const std::uint8_t byte : fault.noise) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X", byte);
            text += digits;
        }
        break;
    }
    default:
        break;
    }
    return text;
}

// Each reason ends with the fault's own text, so the user can tell which of several faults is
// meant. Kinds that reach the default work on both transports.
std::string FaultUnsupportedReason(const Fault& fault, Transport transport) {
    const std::string name(NameOf(fault.kind));
    switch (fault.kind) {
    case FaultKind::OtherPort:
    case FaultKind::OtherAddress:
    case FaultKind::Oversized:
    case FaultKind::Empty:
        if (transport == Transport::Serial)
            return name +
                   " needs a datagram: a serial line has no ports, addresses or reply "
                   "lengths (fault " +
                   FaultText(fault) + ")";
        return {};
    case FaultKind::Vanish:
        if (transport == Transport::Udp)
            return "vanish needs a serial line: on UDP use silence (fault " + FaultText(fault) +
                   ")";
        return {};
    case FaultKind::HookFirst:
        if (transport == Transport::Udp)
            return "hook-first needs a serial line: only its bootloader sends a hook (fault " +
                   FaultText(fault) + ")";
        // Reached only for a serial line, since UDP has already been refused above.
        if (fault.at == FaultAt::Test)
            return "hook-first puts hooks before a reply: at test there is only the hook "
                   "(fault " +
                   FaultText(fault) + ")";
        return {};
    default:
        return {};
    }
}

} // namespace quelvar::modulesim

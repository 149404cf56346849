#include "firmware/FirmwareFormat.h"

#include <algorithm>

namespace quelvar {

namespace {

// Bytes that text files do not hold: control characters other than tab, line ends and form
// feed.
bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
}

// Whether `text` is UTF-8, but for a character that the end of `text` cuts short. Erased
// flash (0xFF) and most other binary data are not.
bool IsUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else if (lead >= 0x80)
            return false;
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

} // namespace

const char* FirmwareFormatName(FirmwareFormat format) {
    switch (format) {
    case FirmwareFormat::SRecord:
        return "S-record";
    case FirmwareFormat::IntelHex:
        return "Intel HEX";
    case FirmwareFormat::Elf:
        return "ELF";
    case FirmwareFormat::Binary:
        return "raw binary";
    }
    return "";
}

const char* FirmwareFormatKey(FirmwareFormat format) {
    switch (format) {
    case FirmwareFormat::SRecord:
        return "srec";
    case FirmwareFormat::IntelHex:
        return "ihex";
    case FirmwareFormat::Elf:
        return "elf";
    case FirmwareFormat::Binary:
        return "binary";
    }
    return "";
}

FirmwareFormat DetectFirmwareFormat(std::string_view start) {
    start = start.substr(0, kFormatSniffLength);
    if (start.starts_with('S'))
        return FirmwareFormat::SRecord;
    // Blank lines before the first record are passed over by the Intel HEX reader too.
    const std::size_t firstText = start.find_first_not_of("\r\n");
    if (firstText != std::string_view::npos && start[firstText] == ':')
        return FirmwareFormat::IntelHex;
    if (start.starts_with("\x7F"
                          "ELF"))
        return FirmwareFormat::Elf;
    if (std::any_of(start.begin(), start.end(), IsControlByte) || !IsUtf8(start))
        return FirmwareFormat::Binary;
    return FirmwareFormat::SRecord;
}

} // namespace quelvar

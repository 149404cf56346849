#include "firmware/FirmwareFormat.h"

#include <algorithm>

namespace quelvar {

namespace {

// Bytes that text files do not hold: control characters other than tab, line ends and form
// feed (UTF-8 and other 8-bit text stays text).
bool IsBinaryByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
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
    if (start.starts_with(':'))
        return FirmwareFormat::IntelHex;
    if (start.starts_with("\x7F"
                          "ELF"))
        return FirmwareFormat::Elf;
    if (std::any_of(start.begin(), start.end(), IsBinaryByte))
        return FirmwareFormat::Binary;
    return FirmwareFormat::SRecord;
}

} // namespace quelvar

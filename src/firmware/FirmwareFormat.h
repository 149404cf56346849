#pragma once

#include <string_view>

namespace quelvar {

// The kinds of firmware file that the local check reads. Every other kind is turned into
// the records of an S-record file before the upload.
enum class FirmwareFormat { SRecord, IntelHex, Elf, Binary };

// "S-record", "Intel HEX", "ELF", "raw binary": for the log and the console.
const char* FirmwareFormatName(FirmwareFormat format);

// "srec", "ihex", "elf", "binary": for the JSON events.
const char* FirmwareFormatKey(FirmwareFormat format);

// Tells a file's format by its first bytes (`start`: as many of them as the file has, up to
// kFormatSniffLength), not by its name. A file that begins with "S" is an S-record file, one
// that begins with ":" (after blank lines, if any) Intel HEX, one with the ELF magic ELF; one whose first bytes are not
// text (a control character, or bytes that are not UTF-8) is a raw binary image. Anything else (an empty file, text of another kind) takes the
// S-record file's path, whose check says what is wrong with it.
FirmwareFormat DetectFirmwareFormat(std::string_view start);

inline constexpr std::size_t kFormatSniffLength = 4096;

} // namespace quelvar

#pragma once

#include "firmware/FirmwareImage.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/LocalCheckOutcome.h"
#include "firmware/UploadRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quelvar {

// How the local check reads a file that is not an S-record file, or one of S-records that
// the module does not take as they are.
struct FirmwareReadOptions {
    // Read the file as a raw binary image that loads at this address, whatever it holds.
    std::optional<std::uint32_t> base;
    // The end record's address for a raw binary image; the base when not given.
    std::optional<std::uint32_t> entry;
    // Read an S-record file whose records the check refuses only for their 16- or 24-bit
    // addresses or counts (S1, S2, S6, S8, S9) into a memory image, as a file of another
    // format; a file that the check accepts is read as always. For quelvar-cli convert: an
    // upload sends only files that the module takes as they are.
    bool anyAddressWidth = false;
};

// What the local check found the file to be.
struct FirmwareSource {
    FirmwareFormat format = FirmwareFormat::SRecord;
    // A converted file's memory map: its runs and entry, without the bytes.
    FirmwareImage map;
};

// The local check of an upload: reads the file at `path` and builds the record list from it.
// An S-record file is read into `text`, and `records` are views into it. A file of another
// format (Intel HEX, ELF, or a raw binary image when `options` gives its base), or an
// S-record file of 16- or 24-bit addresses when `options` allow it, is read into a memory
// image, and `text` receives the records made of it, which `records` are views into: the S0
// header naming the file, S3 data records, count records as an S-record file's list has
// them, and the S7 end record.
//
// On BadFormat, `records` holds the entries accepted before the fault (none for a file
// that is not an S-record file), and `text` may hold only the start of the file: reading
// stops once the rest cannot change the outcome. On CannotOpen `records` is empty.
// `fault`, when given, receives the cause of a CannotOpen or BadFormat; `source`, when
// given, what the file was found to be.
LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records,
                                LocalCheckFault* fault = nullptr,
                                const FirmwareReadOptions& options = {},
                                FirmwareSource* source = nullptr);

// What the reading half of the local check gives: an S-record file's record list, whose
// entries are views into `text`, or the memory image of a file of another format (or of an
// S-record file of any address width), of which no records are made yet
// (ForEachUploadRecord makes them one by one).
struct FirmwareContent {
    FirmwareFormat format = FirmwareFormat::SRecord;
    std::string text;
    UploadRecords records;
    FirmwareImage image;
    bool intoImage = false; // the file was read into `image`
};

// RunLocalCheck up to the record list: the same outcome and fault, for a program that goes
// through a converted file's records once and need not hold them all.
LocalCheckOutcome ReadFirmwareContent(const std::string& path, FirmwareContent& content,
                                      LocalCheckFault* fault = nullptr,
                                      const FirmwareReadOptions& options = {});

// The file's name without its folders, as a header record made for it carries it.
std::string FirmwareFileName(const std::string& path);

} // namespace quelvar

#include "firmware/LocalCheck.h"

#include "firmware/BinaryImage.h"
#include "firmware/ConvertAdvice.h"
#include "firmware/ElfReader.h"
#include "firmware/FirmwareFile.h"
#include "firmware/IntelHexReader.h"
#include "firmware/RecordList.h"
#include "firmware/SRecordCheck.h"
#include "firmware/SRecordImageReader.h"
#include "firmware/SRecordMaker.h"

#include <cstring>
#include <utility>

namespace quelvar {

namespace {

// What reading the file gave: its outcome, and the fault of a BadFormat.
struct Reading {
    LocalCheckOutcome outcome = LocalCheckOutcome::Valid;
    LocalCheckFault fault;
    // The type of the S-record that the check refused for its type alone; 0 otherwise.
    char refusedType = 0;
    // The file was read into a memory image, not into a record list.
    bool intoImage = false;
};

Reading CannotOpen(int error) {
    return {LocalCheckOutcome::CannotOpen, {error, 0, {}, {}}};
}

Reading BadFormat(LocalCheckFault fault) {
    return {LocalCheckOutcome::BadFormat, std::move(fault)};
}

Reading NotConverted(ConversionFault fault) {
    return BadFormat({0, 0, std::move(fault.what), std::move(fault.place)});
}

// The S-record file's path: the list is built while the file is read, and reading stops at
// the first record that nothing after it can save, so a large file of junk costs its first
// piece only. `first` is the first piece, read already; `more` whether more may follow, then
// whether more may follow what `text` holds.
Reading CheckSRecordFile(FirmwareFileReader& file, std::string_view first, bool& more,
                         std::string& text, UploadRecords& records, bool describe) {
    text.clear();
    int error = 0;
    // The list's views into the text must never move.
    if (!file.ReserveRoom(text, first.size(), error))
        return CannotOpen(error);
    // The text ends at the first NUL byte: nothing after it counts.
    const void* nul = std::memchr(first.data(), '\0', first.size());
    text.assign(first.substr(
        0, nul == nullptr
               ? first.size()
               : static_cast<std::size_t>(static_cast<const char*>(nul) - first.data())));
    more = more && nul == nullptr;
    records.Reserve(MostRecordListEntries(file.Length()));
    RecordListBuilder list(records);
    bool settled = list.Advance(text);
    while (more && !settled) {
        more = file.ReadMore(text, error);
        settled = more && list.Advance(text);
    }
    if (error != 0) {
        records = UploadRecords(); // its entries may be views into a text that failed
        return CannotOpen(error);
    }
    FileFault fileFault;
    if (list.Finish(text, describe ? &fileFault : nullptr))
        return {};
    Reading refused = BadFormat({0, fileFault.line, std::move(fileFault.what), {}});
    refused.refusedType = fileFault.refusedType;
    return refused;
}

// An S-record file whose addresses may be 16 or 24 bits wide, whose first part `text` holds
// (`more` tells whether more follows), read whole into `image`.
Reading ReadAnyWidthSRecordFile(FirmwareFileReader& file, bool more, std::string& text,
                                FirmwareImage& image) {
    int error = 0;
    while (more && file.ReadMore(text, error)) {
    }
    if (error != 0)
        return CannotOpen(error);
    ConversionFault fault;
    const bool read = ReadSRecordImage(text, image, fault);
    std::string().swap(text); // the image holds what counts
    if (!read)
        return NotConverted(std::move(fault));
    Reading reading;
    reading.intoImage = true;
    return reading;
}

// Reads the rest of the file after `first`, byte for byte.
bool ReadWholeFile(FirmwareFileReader& file, std::string first, bool more, std::string& whole,
                   int& error) {
    whole = std::move(first);
    file.KeepNulBytes();
    while (more && file.ReadMore(whole, error)) {
    }
    return error == 0;
}

// Reads the file of a format other than S-record into `image`.
Reading ReadImage(FirmwareFileReader& file, FirmwareFormat format, std::string first, bool more,
                  const FirmwareReadOptions& options, FirmwareImage& image) {
    int error = 0;
    ConversionFault fault;
    if (format == FirmwareFormat::IntelHex) {
        IntelHexReader hex(file.Length());
        bool going = hex.Feed(first);
        while (going && more) {
            more = file.ReadPiece(first, error);
            going = hex.Feed(first);
        }
        if (error != 0)
            return CannotOpen(error);
        return hex.Finish(image, fault) ? Reading{} : NotConverted(std::move(fault));
    }
    if (format == FirmwareFormat::Binary && !options.base)
        return NotConverted(BinaryWithoutBase());
    std::string whole;
    if (!ReadWholeFile(file, std::move(first), more, whole, error))
        return CannotOpen(error);
    bool read = false;
    if (format == FirmwareFormat::Elf)
        read = ReadElfImage(std::move(whole), image, fault);
    else
        read = MakeBinaryImage(std::move(whole), *options.base, options.entry, image, fault);
    return read ? Reading{} : NotConverted(std::move(fault));
}

// The S-record file at `path`, whose first piece is `first`: checked into a record list, or
// read into `image` when options ask for any address width and the check refused only a
// record type of another width.
Reading ReadSRecordFile(const std::string& path, FirmwareFileReader& file, std::string_view first,
                        bool more, const FirmwareReadOptions& options, std::string& text,
                        UploadRecords& records, FirmwareImage& image, bool describe) {
    Reading checked =
        CheckSRecordFile(file, first, more, text, records, describe || options.anyAddressWidth);
    if (options.anyAddressWidth && kAnyWidthRecordTypes.Has(checked.refusedType)) {
        records = UploadRecords();
        return ReadAnyWidthSRecordFile(file, more, text, image);
    }
    if (kNarrowAddressRecordTypes.Has(checked.refusedType))
        checked.fault.what += "; " + ConvertCommandAdvice(path);
    return checked;
}

// Reads the file at `path`: an S-record file into `text` and `records`, a file of another
// format (or an S-record file of any address width, when `options` allow it) into `image`.
// `format` receives the format once the file's start has been read.
Reading ReadContent(const std::string& path, const FirmwareReadOptions& options, std::string& text,
                    UploadRecords& records, FirmwareImage& image, FirmwareFormat& format,
                    bool describe) {
    int error = 0;
    FirmwareFileReader file;
    if (!file.Open(path, error))
        return CannotOpen(error);
    std::string first;
    const bool more = file.ReadPiece(first, error);
    if (error != 0)
        return CannotOpen(error);
    format = options.base ? FirmwareFormat::Binary : DetectFirmwareFormat(first);
    if (format == FirmwareFormat::SRecord)
        return ReadSRecordFile(path, file, first, more, options, text, records, image, describe);
    Reading reading = ReadImage(file, format, std::move(first), more, options, image);
    reading.intoImage = true;
    return reading;
}

LocalCheckOutcome Report(Reading reading, LocalCheckFault* fault) {
    if (reading.outcome != LocalCheckOutcome::Valid && fault != nullptr)
        *fault = std::move(reading.fault);
    return reading.outcome;
}

} // namespace

std::string FirmwareFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LocalCheckOutcome ReadFirmwareContent(const std::string& path, FirmwareContent& content,
                                      LocalCheckFault* fault, const FirmwareReadOptions& options) {
    Reading reading = ReadContent(path, options, content.text, content.records, content.image,
                                  content.format, fault != nullptr);
    content.intoImage = reading.intoImage;
    return Report(std::move(reading), fault);
}

LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records,
                                LocalCheckFault* fault, const FirmwareReadOptions& options,
                                FirmwareSource* source) {
    FirmwareImage image;
    FirmwareFormat format = FirmwareFormat::SRecord;
    const Reading reading =
        ReadContent(path, options, text, records, image, format, fault != nullptr);
    if (source != nullptr)
        source->format = format;
    if (reading.outcome == LocalCheckOutcome::Valid && reading.intoImage) {
        BuildImageRecordList(image, FirmwareFileName(path), text, records);
        if (source != nullptr) {
            image.bytes = {};
            image.placeStretches = {};
            source->map = std::move(image);
        }
    }
    return Report(reading, fault);
}

} // namespace quelvar

#include "firmware/LocalCheck.h"

#include "firmware/BinaryImage.h"
#include "firmware/ElfReader.h"
#include "firmware/FirmwareFile.h"
#include "firmware/IntelHexReader.h"
#include "firmware/RecordList.h"
#include "firmware/SRecordMaker.h"

#include <cstring>
#include <utility>

namespace quelvar {

namespace {

// What reading the file gave: its outcome, and the fault of a BadFormat.
struct Reading {
    LocalCheckOutcome outcome = LocalCheckOutcome::Valid;
    LocalCheckFault fault;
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
// piece only. `first` is the first piece, read already; `more` whether more may follow.
Reading CheckSRecordFile(FirmwareFileReader& file, std::string_view first, bool more,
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
    if (!list.Advance(text)) {
        while (more && file.ReadMore(text, error) && !list.Advance(text)) {
        }
    }
    if (error != 0) {
        records = UploadRecords(); // its entries may be views into a text that failed
        return CannotOpen(error);
    }
    FileFault fileFault;
    if (list.Finish(text, describe ? &fileFault : nullptr))
        return {};
    return BadFormat({0, fileFault.line, std::move(fileFault.what), {}});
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

// Reads the file at `path`: an S-record file into `text` and `records`, a file of another
// format into `image`. `format` receives the format once the file's start has been read.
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
        return CheckSRecordFile(file, first, more, text, records, describe);
    return ReadImage(file, format, std::move(first), more, options, image);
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
    return Report(ReadContent(path, options, content.text, content.records, content.image,
                              content.format, fault != nullptr),
                  fault);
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
    if (reading.outcome == LocalCheckOutcome::Valid && format != FirmwareFormat::SRecord) {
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

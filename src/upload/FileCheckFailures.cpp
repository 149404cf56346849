#include "upload/FileCheckFailures.h"

namespace quelvar {

namespace {

// Columns of a row: reply, record type, status text, reason line, box text, caption. No
// reply selects these: the module is not asked.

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

} // namespace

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

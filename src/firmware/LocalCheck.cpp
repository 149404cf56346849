#include "firmware/LocalCheck.h"

#include "firmware/FirmwareFile.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordList.h"

namespace quelvar {

LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records,
                                LocalCheckFault* fault) {
    int error = 0;
    if (!ReadFirmwareFile(path, text, &error)) {
        if (fault != nullptr)
            *fault = {error, 0, {}};
        return LocalCheckOutcome::CannotOpen;
    }
    FileFault fileFault;
    if (!BuildRecordList(text, records, fault != nullptr ? &fileFault : nullptr)) {
        if (fault != nullptr)
            *fault = {0, fileFault.line, std::move(fileFault.what)};
        return LocalCheckOutcome::BadFormat;
    }
    return LocalCheckOutcome::Valid;
}

std::string CannotOpenFileText(const std::string& path) {
    return "The file \"" + path + "\" can not be open";
}

std::string BadFormatFileText(std::size_t recordNumber, const std::string& path) {
    return "Record #" + std::to_string(recordNumber) + " has bad format. The file \"" + path +
           "\" is not a valid S19 Firmware File";
}

} // namespace quelvar

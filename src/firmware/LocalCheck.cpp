#include "firmware/LocalCheck.h"

#include "firmware/FirmwareFile.h"
#include "firmware/RecordList.h"

namespace quelvar {

LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text,
                                UploadRecords& records) {
    if (!ReadFirmwareFile(path, text))
        return LocalCheckOutcome::CannotOpen;
    if (!BuildRecordList(text, records))
        return LocalCheckOutcome::BadFormat;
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

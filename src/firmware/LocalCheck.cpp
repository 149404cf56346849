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

} // namespace quelvar

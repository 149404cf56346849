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

} // namespace quelvar

#include "firmware/LocalCheck.h"

#include "firmware/FirmwareFile.h"
#include "firmware/LocalCheckFault.h"
#include "firmware/RecordList.h"

namespace quelvar {

LocalCheckOutcome RunLocalCheck(const std::string& path, std::string& text, UploadRecords& records,
                                LocalCheckFault* fault) {
    int error = 0;
    FirmwareFileReader file;
    if (file.Open(path, error)) {
        // The list is built while the file is read, and reading stops at the first record
        // that nothing after it can save: a large file of junk costs its first piece only.
        text.clear();
        records.Reserve(MostRecordListEntries(file.Length()));
        RecordListBuilder list(records);
        while (file.ReadMore(text, error) && !list.Advance(text)) {
        }
        if (error == 0) {
            FileFault fileFault;
            if (list.Finish(text, fault != nullptr ? &fileFault : nullptr))
                return LocalCheckOutcome::Valid;
            if (fault != nullptr)
                *fault = {0, fileFault.line, std::move(fileFault.what)};
            return LocalCheckOutcome::BadFormat;
        }
        records = UploadRecords(); // its entries may be views into a text that failed
    }
    if (fault != nullptr)
        *fault = {error, 0, {}};
    return LocalCheckOutcome::CannotOpen;
}

} // namespace quelvar

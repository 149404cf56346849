#include "link/RecordSending.h"

namespace quelvar {

SendingEnd SendFirmware(ModuleLink& link, ILinkHost& host, const UploadRecords& records,
                        const CancelRequest* cancel) {
    SendingEnd end;
    link.BeginSending(host);
    host.SetProgressRange(records.GetSize());
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        if (CancelRequested(cancel)) {
            end.cancelled = true;
            break;
        }
        end.lastRecordSent = i + 1 == records.GetSize();
        end.failed = link.SendRecord(i + 1, records[i]);
        if (end.failed)
            break;
        host.SetProgressPos(link.ProgressAfter(i));
    }
    host.SetProgressPos(0);
    return end;
}

} // namespace quelvar

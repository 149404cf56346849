#include "link/RecordSending.h"

namespace quelvar {

LinkResult SendFirmware(ModuleLink& link, ILinkHost& host, const UploadRecords& records) {
    link.BeginSending(host);
    host.SetProgressRange(records.GetSize());
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        if (LinkResult failed = link.SendRecord(i + 1, records[i])) {
            host.SetProgressPos(0);
            return failed;
        }
        host.SetProgressPos(link.ProgressAfter(i));
    }
    host.SetProgressPos(0);
    return std::nullopt;
}

} // namespace quelvar

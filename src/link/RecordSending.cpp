/*
 * Drives a link through the record list, one exchange at a time, until a failure, a cancellation
 * or the end.
 */
#include "link/RecordSending.h"

namespace quelvar {

SendingEnd SendFirmware(ModuleLink& link, ILinkHost& host,
                        std::span<const std::string_view> records, const CancelRequest* cancel) {
    SendingEnd end;
    link.BeginSending(host);
    host.SetProgressRange(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (CancelRequested(cancel)) {
            end.cancelled = true;
            break;
        }
        // Set before the exchange, so it stays true when the last record itself fails.
        end.lastRecordSent = i + 1 == records.size();
        end.failed = link.SendRecord(i + 1, records[i]);
        if (end.failed)
            break;
        host.SetProgressPos(link.ProgressAfter(i));
    }
    // Both breaks lead here too.
    host.SetProgressPos(0);
    return end;
}

} // namespace quelvar

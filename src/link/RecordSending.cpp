#include "link/RecordSending.h"

namespace quelvar {

ModuleReply SendEveryRecord(const UploadRecords& records, IUploadProgress& progress,
                            PositionAfterAck position, std::size_t& failedIndex,
                            const std::function<ModuleReply(std::string_view record)>& send) {
    progress.SetProgressRange(records.GetSize());
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        const ModuleReply reply = send(records[i]);
        if (reply != REPLY_ACK) {
            progress.SetProgressPos(0);
            failedIndex = i;
            return reply;
        }
        progress.SetProgressPos(position == PositionAfterAck::RecordIndex ? i : i + 1);
    }
    progress.SetProgressPos(0);
    return REPLY_ACK;
}

} // namespace quelvar

#pragma once

#include "firmware/UploadRecords.h"
#include "link/ModuleReply.h"
#include "link/UploadProgress.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace quelvar {

// Where the bar stands once record i has been acknowledged: the network's sending counts
// the records before it (i), the serial sending those acknowledged so far (i + 1).
enum class PositionAfterAck { RecordIndex, RecordsAcknowledged };

// The sending of every record, one exchange each and in list order, as both links do it:
// the bar's range is the number of records and it moves after each acknowledged record;
// the first record that is not acknowledged ends the sending, its index going to
// `failedIndex` and its reply being returned; the bar is set back to 0 at the end, on
// success as on failure. An empty list sends nothing.
ModuleReply SendEveryRecord(const UploadRecords& records, IUploadProgress& progress,
                            PositionAfterAck position, std::size_t& failedIndex,
                            const std::function<ModuleReply(std::string_view record)>& send);

} // namespace quelvar

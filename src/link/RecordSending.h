#pragma once

#include "firmware/UploadRecords.h"
#include "link/CancelRequest.h"
#include "link/LinkHost.h"
#include "link/ModuleLink.h"

#include <span>
#include <string_view>

namespace quelvar {

// How the sending step ended: every record acknowledged, the first record that was not, or
// a cancellation request taken before the next record.
struct SendingEnd {
    LinkResult failed;           // the record that was not acknowledged
    bool cancelled = false;      // stopped on request, before a record's exchange
    bool lastRecordSent = false; // the exchange of the list's last record (the end record) began
};

// The sending step over `link`: every record of `records` (the list after its header, so
// that the record at index i is record #(i + 1)), one exchange each and in list order, each
// acknowledged before the next. The bar's range is the number of records; it moves after
// each acknowledged record and is set back to 0 at the end, on success as on failure. The
// first record that is not acknowledged ends the sending, and so does a request on `cancel`
// found before a record. An empty list sends nothing.
SendingEnd SendFirmware(ModuleLink& link, ILinkHost& host,
                        std::span<const std::string_view> records,
                        const CancelRequest* cancel = nullptr);

inline SendingEnd SendFirmware(ModuleLink& link, ILinkHost& host, const UploadRecords& records,
                               const CancelRequest* cancel = nullptr) {
    return SendFirmware(link, host, records.Entries(), cancel);
}

} // namespace quelvar

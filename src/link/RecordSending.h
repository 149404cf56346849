#pragma once

#include "firmware/UploadRecords.h"
#include "link/LinkHost.h"
#include "link/ModuleLink.h"

namespace quelvar {

// The sending step over `link`: every record of `records` (the list after its header, so
// that the record at index i is record #(i + 1)), one exchange each and in list order, each
// acknowledged before the next. The bar's range is the number of records; it moves after
// each acknowledged record and is set back to 0 at the end, on success as on failure. The
// first record that is not acknowledged ends the sending. An empty list sends nothing.
LinkResult SendFirmware(ModuleLink& link, ILinkHost& host, const UploadRecords& records);

} // namespace quelvar

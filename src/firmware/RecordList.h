#pragma once

#include "firmware/FileFault.h"
#include "firmware/UploadRecords.h"

#include <string>

namespace quelvar {

// Cuts the firmware file text into records at each upper-case "S", checks every record,
// enforces the order of the record types and places the count records:
//   S0 header, S3 data records (a count record "S503FFFFFE" after every 65535th),
//   the final count record of the data records since the last one, S7 end record.
// S5 records of the file are checked and then left out. `records` is passed empty and
// only appended to; its entries are views into `text`, which must outlive it.
//
// Returns false at the first fault; `records` then holds the entries accepted so far, so
// its size is the number of the record at fault, and `fault`, when given, says where the
// fault is and what it is (it is left alone when the text is accepted).
bool BuildRecordList(const std::string& text, UploadRecords& records, FileFault* fault = nullptr);

} // namespace quelvar

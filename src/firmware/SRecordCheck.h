#pragma once

#include <string>
#include <string_view>

namespace quelvar {

// Checks one record text as cut from the file (an "S" up to the next "S", so normally with
// its line end and whatever follows it): type S0, S3, S5 or S7, byte count, a CR or LF
// right after the record, hexadecimal digits and checksum. Addresses and data are not
// judged here; the module does that.
//
// On success `record` is the exact record (4 + 2N characters, no line end), a view into
// `text`. On failure `record` is left unchanged.
bool CheckRecordText(std::string_view text, std::string_view& record);

// The same check on an owned text, which is cut to the exact record on success.
bool CheckRecord(std::string& record);

} // namespace quelvar

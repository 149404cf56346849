#pragma once

#include <cstddef>
#include <string_view>

namespace quelvar {

// No record text shorter than this (line end included) passes the check.
inline constexpr std::size_t kShortestRecordText = 10;

// No record is longer than this, line end not included: "S", the type, and 255 bytes
// after the byte count, all as digit pairs.
inline constexpr std::size_t kLongestRecordText = 4 + 2 * 0xFF;

// The record types the module takes: S0 header, S3 data, S5 count, S7 end.
inline bool IsAcceptedRecordType(char type) {
    return type == '0' || type == '3' || type == '5' || type == '7';
}

// Checks one record text as cut from the file (an "S" up to the next "S", so normally with
// its line end and whatever follows it): type S0, S3, S5 or S7, byte count, a CR or LF
// right after the record, hexadecimal digits and checksum. Addresses and data are not
// judged here; the module does that.
//
// On success `record` is the exact record (4 + 2N characters, no line end), a view into
// `text`. On failure `record` is left unchanged.
bool CheckRecordText(std::string_view text, std::string_view& record);

// The check that BuildRecordList makes as it walks through a file text. `rest` runs from
// the first character of a record text to the end of the file text; the record is judged
// exactly as CheckRecordText judges that record text, and on success `textLength` is the
// record text's length: up to the next "S" after the record, or to the end of `rest`.
// On failure `record` and `textLength` are left unchanged. Unlike cutting the record text
// first and checking it then, this reads the record's characters once.
bool CheckFirstRecord(std::string_view rest, std::string_view& record, std::size_t& textLength);

} // namespace quelvar

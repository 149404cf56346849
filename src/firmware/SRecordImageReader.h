#pragma once

#include "firmware/FirmwareImage.h"

#include <string_view>

namespace quelvar {

// Reads the whole text of an S-record file whose addresses may be 16, 24 or 32 bits wide
// into a memory image, as quelvar-cli convert needs for a file that the module does not
// take as it is. S1, S2 and S3 data records write their data at their addresses; S5 and
// S6 count records are checked and left out (records made of the image carry their own);
// the S7, S8 or S9 end record names the entry. The text is cut into records, and every
// record checked and kept in order, as the record list does it: the S0 header first, one
// end record last, the same checksums, digits, byte counts and line ends. Data past
// 0xFFFFFFFF, and two lines that write the same address, are refused. The image's places
// are lines, counted from 1.
//
// False, with the line ("line 12") and what is wrong there in `fault`, when the text is
// refused.
bool ReadSRecordImage(std::string_view text, FirmwareImage& image, ConversionFault& fault);

} // namespace quelvar

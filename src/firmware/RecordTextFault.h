#pragma once

#include "firmware/SRecordCheck.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// Why CheckRecordText refuses the record text at the start of `rest`, which runs from that
// record text's first character to the end of the file text; empty when it accepts it.
// `firstColumn` is the 1-based column of that first character in its line: the
// description names columns of the line. `types` are the types the check was given.
//
// It judges by the same rules as the check, but names the first fault a person reading
// the line from left to right would meet, and it is slow: call it once a text is refused.
std::string DescribeRecordTextFault(std::string_view rest, std::size_t firstColumn = 1,
                                    RecordTypes types = kModuleRecordTypes);

// The type ('0' to '9') of the record at the start of `rest` when `types` lacks it: the
// check refuses that record for its type, whatever follows. 0 for any other text.
char RefusedRecordType(std::string_view rest, RecordTypes types = kModuleRecordTypes);

} // namespace quelvar

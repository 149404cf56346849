#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// Why CheckRecordText refuses the record text at the start of `rest`, which runs from that
// record text's first character to the end of the file text; empty when it accepts it.
// `firstColumn` is the 1-based column of that first character in its line: the
// description names columns of the line.
//
// It judges by the same rules as the check, but names the first fault a person reading
// the line from left to right would meet, and it is slow: call it once a text is refused.
std::string DescribeRecordTextFault(std::string_view rest, std::size_t firstColumn = 1);

} // namespace quelvar

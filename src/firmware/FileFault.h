#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// Where a firmware file text was refused and why, in words for the person who has to mend
// the file. Made only once a text has been refused, so that checking a good file never
// pays for it.
struct FileFault {
    std::size_t line = 0; // 1-based line where the refused record text starts; 0: empty text
    std::string what;     // what is wrong there, without the line
};

// The rule of the record order that a record, or the end of the text, broke.
enum class OrderFault {
    SecondHeader,     // an S0 after the header
    DataBeforeHeader, // an S3 with no header before it
    DataAfterEnd,     // an S3 after the end record
    EndBeforeHeader,  // an S7 with no header before it
    SecondEnd,        // an S7 after the end record
    EndBeforeData,    // an S7 with no data record before it
    NoHeader,         // the text ended without a header
    NoEnd,            // the text ended without an end record
};

FileFault EmptyTextFault();

// The record text at `pos` of `text` failed the record check.
FileFault RecordTextFault(std::string_view text, std::size_t pos);

// The record at `pos` of `text` broke an order rule.
FileFault OrderFaultAt(std::string_view text, std::size_t pos, OrderFault fault);

// `text` ended without a header or an end record: the fault stands on the line of its last
// record text.
FileFault OrderFaultAtEnd(std::string_view text, OrderFault fault);

} // namespace quelvar

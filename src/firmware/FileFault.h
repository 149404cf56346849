#pragma once

#include "firmware/SRecordCheck.h"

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
    // The record's type ('0' to '9') when the check refused the record for its type; 0
    // when anything else was wrong.
    char refusedType = 0;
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

// The record types that the text of an order fault names. The defaults are those of the
// module's records.
struct OrderFaultTypes {
    char record = 0;            // the refused record's type; 0: S3 for data, S7 for an end
    char end = '7';             // the type of the end record read before it
    const char* data = "S3";    // the types a data record may have, as the text lists them
    const char* endings = "S7"; // the types an end record may have
};

FileFault EmptyTextFault();

// The record text at `pos` of `text` failed the record check, which took `types`.
FileFault RecordTextFault(std::string_view text, std::size_t pos,
                          RecordTypes types = kModuleRecordTypes);

// The record at `pos` of `text` broke an order rule.
FileFault OrderFaultAt(std::string_view text, std::size_t pos, OrderFault fault,
                       const OrderFaultTypes& types = {});

// `text` ended without a header or an end record: the fault stands on the line of its last
// record text.
FileFault OrderFaultAtEnd(std::string_view text, OrderFault fault,
                          const OrderFaultTypes& types = {});

// The number of line ends in `text`: each LF, each CR LF, and each CR alone, a CR at the
// end of `text` included.
std::size_t CountLineEnds(std::string_view text);

} // namespace quelvar

#pragma once

#include "firmware/LocalCheckOutcome.h"

#include <cstddef>
#include <string>

namespace quelvar {

// Why the local check failed, beside its outcome.
struct LocalCheckFault {
    int error = 0;        // CannotOpen: the errno of the open or the read
    std::size_t line = 0; // BadFormat: the 1-based line of the fault; 0 for an empty file
    std::string what;     // BadFormat: what is wrong there
    // BadFormat of a file that is not an S-record file: where the fault is ("line 12",
    // "segment 2"), in place of the line.
    std::string place;
};

// One line that says why, to stand under the fixed text of the outcome: for CannotOpen the
// system's reason ("No such file or directory"), with what to do when another program had
// the file open or wrote it while it was read; for BadFormat "line N: WHAT" or
// "PLACE: WHAT" (just WHAT for an empty file); empty for Valid.
std::string DescribeLocalCheckFault(LocalCheckOutcome outcome, const LocalCheckFault& fault);

} // namespace quelvar

#pragma once

#include "upload/UploadHost.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quelvar::test {

using Link = UploadLink; // the tests' short name for it

// How a failing step is reported, with the texts exactly as the user sees them.
struct ExpectedFailure {
    std::string status;
    std::string reasonLine;
    std::string caption;
    std::string boxText;
    bool boxFirst = false;
};

// The trace of a run up to (not including) the report of the step that fails: `stepsDone`
// steps passed (0..5). `sent` is the number of records acknowledged by the sending step
// when it is the one that fails, `total` the number of records after the header.
std::vector<std::string> TraceUntil(Link link, int stepsDone, std::size_t total,
                                    std::size_t sent = 0);

// The whole trace of a run whose step `failingStep` fails as `failure`.
std::vector<std::string> FailedRunTrace(Link link, UploadStep failingStep,
                                        const ExpectedFailure& failure, std::size_t total,
                                        std::size_t sent = 0);

// The whole trace of a successful run sending `total` records after the header.
std::vector<std::string> SuccessfulRunTrace(Link link, std::size_t total);

} // namespace quelvar::test

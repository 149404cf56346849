#pragma once

#include "link/CancelRequest.h"

#include <memory>

namespace quelvar::cli {

// While it lives, the console's interrupt (Ctrl-C, and the system's polite request to end,
// SIGTERM where there is one) asks `request` to cancel instead of ending the program, so
// that the upload can stop at its next exchange, let go of its port and report. Once taken,
// an interrupt gets the system's usual handling back: a second Ctrl-C ends the program at
// once, as it would without this object. What was there before comes back when the object
// goes.
//
// The system's handler is one for the whole process: one object at a time. Each system has
// its own implementation (posix/, windows/).
class InterruptHandler {
public:
    explicit InterruptHandler(CancelRequest& request);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct Saved; // what the system had before, as each implementation keeps it
    std::unique_ptr<Saved> m_saved;
};

} // namespace quelvar::cli

#pragma once

namespace quelvar::modulesim {

// The user's request to stop the program: SIGINT or SIGTERM on POSIX systems; Ctrl-C,
// Ctrl-Break or the console closing on Windows. Made once, before any thread starts, and
// kept until the program ends: from then on the request no longer ends the program at
// once, but ends Wait, so that the program can stop its module first. One implementation
// per system.
class StopRequest {
public:
    StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Returns once the request has come.
    void Wait();
};

} // namespace quelvar::modulesim

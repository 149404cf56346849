#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace quelvar::cli {

// One line of a station's log: a module's run, for the production line's records.
struct StationLogEntry {
    std::string target;  // "COM3", "192.168.1.50"
    std::string file;    // the firmware file, as given
    std::string sha256;  // its digest; empty when it could not be made
    std::string outcome; // as the summary says it: "OK", "FAILED at ..."
};

// The log a station appends to: one line per module and run, written out whole as soon as
// the run ends, so that a line is never lost to a later crash and lines of several stations
// that share the file never mix. A line holds, separated by tabs: the local time
// (2026-12-18 10:13:31), the module, the file, "sha256:" and the file's digest (or
// "sha256:unknown"), the outcome. Control characters in them become spaces.
class StationLog {
public:
    StationLog() = default;
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    // Opens (or makes) the file named by the UTF-8 text `path` for appending. False, with
    // the system's reason, when it cannot.
    bool Open(const std::string& path, std::string& reason);

    // Appends the entry's line, from any thread. False, with the reason, when it could not
    // be written.
    bool Append(const StationLogEntry& entry, std::string& reason);

private:
    std::mutex m_mutex;
    std::ofstream m_stream;
};

// The line of `entry` at `stamp` ("2026-12-18 10:13:31"), without its line end.
std::string StationLogLine(const std::string& stamp, const StationLogEntry& entry);

} // namespace quelvar::cli

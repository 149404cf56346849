/*
 * Turns a module's finished run into one tab-separated line and appends it to a file. Append
 * stamps and formats the line before it takes the mutex, then writes and flushes it under the
 * mutex, so threads that share the log cannot mix their lines. Open takes no lock, so it has to
 * succeed before other threads start to append.
 */
#include "cli/StationLog.h"

#include "cli/OneLine.h"
#include "platform/LocalTime.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <cstdio>

namespace quelvar::cli {

namespace {

std::string NowStamp() {
    std::tm local{};
    if (!CurrentLocalTime(local))
        return "unknown time";
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace

std::string StationLogLine(const std::string& stamp, const StationLogEntry& entry) {
    std::string digest = "sha256:";
    digest += entry.sha256.empty() ? std::string("unknown") : entry.sha256;
    std::string line = stamp;
    // OneLine keeps a tab or line end inside a field from adding a column or a line.
    for (const std::string& field : {entry.target, entry.file, digest, entry.outcome}) {
        line += '\t';
        line += OneLine(field);
    }
    return line;
}

bool StationLog::Open(const std::string& path, std::string& reason) {
    // Cleared because a stream can fail without setting errno, and a stale value would then give a
    // wrong reason.
    errno = 0;
    m_stream.open(PathFromUtf8(path), std::ios::binary | std::ios::app);
    if (!m_stream) {
        reason = errno != 0 ? ErrorText(errno) : "it cannot be opened";
        return false;
    }
    return true;
}

bool StationLog::Append(const StationLogEntry& entry, std::string& reason) {
    const std::string line = StationLogLine(NowStamp(), entry) + "\n";
    const std::lock_guard lock(m_mutex);
    // A failed write leaves the stream's error state set, so later entries are refused here.
    if (!m_stream) {
        reason = "an earlier line could not be written";
        return false;
    }
    errno = 0;
    m_stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_stream.flush();
    if (!m_stream) {
        reason = errno != 0 ? ErrorText(errno) : "writing failed";
        return false;
    }
    return true;
}

} // namespace quelvar::cli

/*
 * Turns what the logger appends into whole lines for the sink. LocalTime keeps the time it gave
 * out, and AppendText uses that to find the stamp's length.
 */
#include "cli/ConsoleLog.h"

#include <string_view>
#include <utility>

namespace quelvar::cli {

namespace {

bool SystemLocalTime(std::tm& local) {
    const std::time_t now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &local) != nullptr;
}

constexpr std::string_view kLineBreak = "\r\n";

} // namespace

ConsoleLog::ConsoleLog(ILogLineSink& sink, LocalTimeSource clock)
    : m_sink(sink), m_clock(clock ? std::move(clock) : SystemLocalTime),
      m_logger(this, [this](std::tm& local) { return LocalTime(local); }) {}

bool ConsoleLog::LocalTime(std::tm& local) {
    if (m_replaying) {
        local = m_stampTime;
        return m_stampTimeValid;
    }
    m_stampTimeValid = m_clock(local);
    m_stampTime = local;
    m_stampTaken = true;
    return m_stampTimeValid;
}

void ConsoleLog::AppendText(const std::string& text) {
    // No time was taken since the last line, so this call is a bare line end.
    if (!m_stampTaken) {
        m_sink.OnEndLine();
        return;
    }
    m_stampTaken = false;
    // LocalTime now repeats the saved time, so this stamp matches the one in the text even if the
    // clock has moved on.
    m_replaying = true;
    const std::string stamp = m_logger.TimeStamp();
    m_replaying = false;

    std::string_view line = text;
    if (m_anyLine && line.starts_with(kLineBreak))
        line.remove_prefix(kLineBreak.size());
    m_anyLine = true;
    const std::size_t stampLength = line.starts_with(stamp) ? stamp.size() : 0;
    m_sink.OnLogLine(std::string(line), stampLength);
}

} // namespace quelvar::cli

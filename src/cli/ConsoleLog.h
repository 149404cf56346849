#pragma once

#include "upload/Logger.h"

#include <cstddef>
#include <string>
#include <utility>

namespace quelvar::cli {

// Receives the run's log as a console shows it: one call per line the logger writes.
class ILogLineSink {
public:
    // `line` is the line as the log panel shows it, its stamp included; the text after the
    // stamp starts at `stampLength`.
    virtual void OnLogLine(const std::string& line, std::size_t stampLength) = 0;
    // The logger ended the current line (the panel's next line starts empty).
    virtual void OnEndLine() = 0;

protected:
    ~ILogLineSink() = default;
};

// The log panel of a console: a CLogger writes into it, and it hands each line on whole,
// its stamp included, with the length of the stamp.
class ConsoleLog final : public ILogPanel {
public:
    // `clock` gives the local time for the stamps; empty: the system's local time.
    explicit ConsoleLog(ILogLineSink& sink, LocalTimeSource clock = {})
        : m_sink(sink), m_logger(this, std::move(clock)) {}
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    CLogger& Logger() { return m_logger; }

    void AddLogLine(const std::string& stamp, const std::string& text, bool) override {
        m_sink.OnLogLine(stamp + text, stamp.size());
    }
    void EndLogLine() override { m_sink.OnEndLine(); }

private:
    ILogLineSink& m_sink;
    CLogger m_logger; // last: it writes into this panel
};

} // namespace quelvar::cli

#pragma once

#include "upload/Logger.h"

#include <cstddef>
#include <ctime>
#include <string>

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
// without the CR LF that separates it from the line before, and with the length of its
// stamp. An AddLine is told from an EndLine, and its stamp is known exactly, because the
// logger reads the time only for AddLine: the panel keeps the time it gave the logger and
// replays it to learn the stamp's text, so a second that ticks over in between cannot
// misplace the split between stamp and text.
class ConsoleLog final : public ILogPanel {
public:
    // `clock` gives the local time for the stamps; empty: the system's local time.
    explicit ConsoleLog(ILogLineSink& sink, LocalTimeSource clock = {});
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    CLogger& Logger() { return m_logger; }

    void AppendText(const std::string& text) override;
    void ScrollToLastLine() override {}

private:
    bool LocalTime(std::tm& local);

    ILogLineSink& m_sink;
    LocalTimeSource m_clock;
    std::tm m_stampTime{};
    bool m_stampTimeValid = false;
    bool m_stampTaken = false; // the logger read the time for the line it is writing
    bool m_replaying = false;
    bool m_anyLine = false; // lines after the first come with a CR LF in front
    CLogger m_logger;       // last: it writes into this panel
};

} // namespace quelvar::cli

#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace quelvar {

// Where the log of the upload runs is shown: the window's log panel, or the console. A
// panel shows each line as it comes, and the last one in view.
class ILogPanel {
public:
    // One line: its stamp ("%Y/%m/%d %H:%M:%S : ", or empty when the time cannot be had)
    // and its text. `first`: the log's very first line, with no line before it.
    virtual void AddLogLine(const std::string& stamp, const std::string& text, bool first) = 0;
    // The current line has ended: the next line follows an empty one.
    virtual void EndLogLine() = 0;

protected:
    ~ILogPanel() = default;
};

// A panel that holds the log as one text separates its lines with this, written in front
// of every line but the first, and once more where a line was ended.
inline constexpr const char* kLogLineBreak = "\r\n";

// The text such a panel appends for a line.
std::string LogLineText(const std::string& stamp, const std::string& text, bool first);

// The local time for the stamp, false when it cannot be had.
using LocalTimeSource = std::function<bool(std::tm& local)>;

// The log of upload runs: one time-stamped line per AddLine. One EndLine at the start of a
// run leaves one empty line between runs; the first run starts on the panel's first line.
class CLogger {
public:
    explicit CLogger(ILogPanel* panel, LocalTimeSource localTime = {});
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // The stamp "%Y/%m/%d %H:%M:%S : " (empty when the time cannot be had or formatted),
    // then the text, on a line of its own.
    void AddLine(const std::string& text);

    // Ends the current line; nothing before the first AddLine.
    void EndLine();

    // The stamp AddLine would write now.
    std::string TimeStamp() const;

private:
    ILogPanel* m_pPanel;
    bool m_bFirstLine = true;
    LocalTimeSource m_localTime;
};

} // namespace quelvar

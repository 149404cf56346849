#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace quelvar {

// Where the log of the upload runs is shown: the window's log panel, or the console.
class ILogPanel {
public:
    // Adds `text` at the end of what the panel holds; line breaks are CR LF.
    virtual void AppendText(const std::string& text) = 0;
    // Brings the last line into view, wherever the view was.
    virtual void ScrollToLastLine() = 0;

protected:
    ~ILogPanel() = default;
};

// The local time for the stamp, false when it cannot be had.
using LocalTimeSource = std::function<bool(std::tm& local)>;

// The log of upload runs: one time-stamped line per AddLine, lines separated by CR LF
// written in front of the next line, so the panel's last line has no line break except
// right after EndLine. One EndLine at the start of a run leaves one empty line between
// runs; the first run starts on the panel's first line.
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

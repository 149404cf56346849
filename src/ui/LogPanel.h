#pragma once

#include "upload/Logger.h"

#include <QPlainTextEdit>
#include <QString>

namespace quelvar {

// The window's log: read-only, no word wrap, both scroll bars, never disabled. The
// upload run writes to it from its worker thread through ILogPanel; every call is carried
// out on the window's thread before it returns. Text is appended at the end, so a long
// session never rewrites what is already shown.
class LogPanel : public QPlainTextEdit, public ILogPanel {
    Q_OBJECT

public:
    explicit LogPanel(QWidget* parent = nullptr);

    void AddLogLine(const std::string& stamp, const std::string& text, bool first) override;
    void EndLogLine() override;

    // The whole log with its lines separated by CR LF.
    QString Text() const;

private:
    // Appends to the end and brings the last line into view.
    void AppendText(const std::string& text);
};

} // namespace quelvar

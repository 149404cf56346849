#include "ui/LogPanel.h"

#include "ui/UiThreadCall.h"

#include <QScrollBar>
#include <QTextCursor>

namespace quelvar {

LogPanel::LogPanel(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Read and selected with the mouse, but not a stop of the Tab key.
    setFocusPolicy(Qt::ClickFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
}

void LogPanel::AddLogLine(const std::string& stamp, const std::string& text, bool first) {
    AppendText(LogLineText(stamp, text, first));
}

void LogPanel::EndLogLine() {
    AppendText(kLogLineBreak);
}

void LogPanel::AppendText(const std::string& text) {
    // The log's lines are separated by CR LF; the document keeps one paragraph per line.
    QString appended = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    appended.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    CallOnUiThread(this, [this, appended] {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(appended);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

QString LogPanel::Text() const {
    QString text = toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace quelvar

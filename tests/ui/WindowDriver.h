#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "ui/QuelvarDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <vector>

namespace quelvar::test {

// A message box as the user saw it.
struct SeenMessage {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// Answers every application-modal message box with OK, as a user would, after writing it
// down. `whileShown` runs while each box is still open (the run waits in it then).
class MessageBoxAnswerer : public QObject {
public:
    explicit MessageBoxAnswerer(std::function<void(const SeenMessage&)> whileShown = {});

    const std::vector<SeenMessage>& Seen() const { return m_seen; }

private:
    void Look();

    std::function<void(const SeenMessage&)> m_whileShown;
    std::vector<SeenMessage> m_seen;
    QTimer m_timer;
};

// Once `find` gives a visible widget, runs `act` on it, once. The look is made from the
// event loop, so it also happens inside the event loop of a modal dialog.
void WhenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget&)>& act);

// Runs `act` on the next application-modal dialog of type Dialog once it shows.
template <typename Dialog> void WhenModalShown(std::function<void(Dialog&)> act) {
    WhenShown([] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()); },
              [act](QWidget& dialog) { act(static_cast<Dialog&>(dialog)); });
}

// Serves the event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Drops `urls` on `target` (the window, or a control of it) at `at` as a drag from a file
// manager ends: it enters, moves, then drops, offering the files as text/uri-list and as
// text/plain, as file managers do.
void DropUrls(QWidget& target, const QList<QUrl>& urls, const QPoint& at = QPoint(20, 20));

// Shows the window and waits until it is exposed and active, so that keys reach it.
void ShowAndActivate(CQuelvarDlg& window);

// Clicks Upload and serves the event loop until the run has ended; false at the time-out.
bool RunUploadToTheEnd(CQuelvarDlg& window, int timeoutMs = 20000);

// The log panel's lines, each without its time stamp; a line whose stamp does not have
// the form "YYYY/MM/DD HH:MM:SS : " is kept whole, prefixed with "unstamped: ".
QStringList LogLinesWithoutStamps(const CQuelvarDlg& window);

} // namespace quelvar::test

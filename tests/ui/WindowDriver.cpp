/*
 * Lets a test act on the window while the code under test waits in an event loop. Boxes and
 * dialogs are found by timers that poll every 10 ms, so these must be armed before the call that
 * opens the dialog. Waits run a nested loop on the calling thread, while drops are sent straight
 * to the target widget.
 */
#include "WindowDriver.h"

#include "UdpTestClient.h"
#include "ui/LogPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace quelvar::test {

MessageBoxAnswerer::MessageBoxAnswerer(std::function<void(const SeenMessage&)> whileShown)
    : m_whileShown(std::move(whileShown)) {
    connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    m_timer.start(10);
}

void MessageBoxAnswerer::Look() {
    // The cast gives null both when nothing is modal and when the modal widget is another kind of
    // dialog, which is then left open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    m_timer.stop(); // no second look while this box is being answered
    // Copied before the click, as the box may be gone once it is answered.
    const SeenMessage seen{box->icon(), box->windowTitle(), box->text()};
    m_seen.push_back(seen);
    if (m_whileShown)
        m_whileShown(seen);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->accept();
    m_timer.start(10);
}

void WhenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget&)>& act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, find, act] {
        QWidget* widget = find();
        if (widget == nullptr || !widget->isVisible())
            return;
        // Stopped before `act`, which may serve events itself and would otherwise be run again by
        // the next tick. Deletion is deferred because this lambda belongs to the timer being
        // deleted.
        poll->stop();
        poll->deleteLater();
        act(*widget);
    });
    poll->start(10);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // An event loop of its own rather than QTest::qWaitFor, which sleeps between looks
    // and would hold up every call a worker makes on this thread.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // A timer of this call's own, gone with it: a single shot would stay pending for the
    // whole time-out, and a long series of waits would pile them up.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(timeoutMs);
    look.start(1);
    // A condition that already holds returns at once, without serving any events.
    if (!done())
        loop.exec();
    // Asked afresh, so a condition met just as the time ran out still counts as success.
    return done();
}

void DropUrls(QWidget& target, const QList<QUrl>& urls, const QPoint& at) {
    QMimeData data;
    data.setUrls(urls);
    QStringList lines;
    for (const QUrl& url : urls)
        lines << url.toString();
    data.setText(lines.join(QStringLiteral("\r\n")));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

void ShowAndActivate(CQuelvarDlg& window) {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

bool RunUploadToTheEnd(CQuelvarDlg& window, int timeoutMs) {
    window.UploadButton()->click();
    // Returns true at once if the click leaves no run active, so true alone does not prove that a
    // run took place.
    return WaitUntil([&] { return !window.IsRunActive(); }, timeoutMs);
}

QStringList LogLinesWithoutStamps(const CQuelvarDlg& window) {
    // A matching stamp is 22 characters long: "2024/01/31 12:34:56 : Idle" becomes "Idle".
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} : "));
    QStringList lines;
    // Text ending in a line break yields a last empty entry, which is kept.
    for (const QString& line : window.LogView()->Text().split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            lines << line;
        else if (const QRegularExpressionMatch match = stamp.match(line); match.hasMatch())
            lines << line.mid(match.capturedLength());
        else
            lines << QStringLiteral("unstamped: ") + line;
    }
    return lines;
}

} // namespace quelvar::test

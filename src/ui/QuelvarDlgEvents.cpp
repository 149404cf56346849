// The main window's Qt events handed to the window logic: keys, closing, drags and drops,
// the first showing.
#include "ui/QuelvarDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace quelvar {

namespace {

// The local files a drag offers, in its order, as the file system spells them.
std::vector<std::string> DroppedFiles(const QMimeData& dropped) {
    std::vector<std::string> paths;
    for (const QUrl& url : dropped.urls())
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return paths;
}

} // namespace

void CQuelvarDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !m_logic.MayEnd(WindowEnding::Escape)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuelvarDlg::closeEvent(QCloseEvent* event) {
    if (!m_logic.MayEnd(WindowEnding::CloseCommand)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CQuelvarDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && m_logic.TakesDrop())
        event->acceptProposedAction();
}

void CQuelvarDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && m_logic.TakesDrop())
        event->acceptProposedAction();
}

void CQuelvarDlg::dropEvent(QDropEvent* event) {
    m_logic.OnDropFiles(DroppedFiles(*event->mimeData()));
    event->acceptProposedAction();
}

void CQuelvarDlg::TakeFileDropsFromFields() {
    // The fields would take a drag as text (a file manager's text/plain part, or any
    // dragged text) and insert it where it was dropped. The window takes only files: a
    // drag over a field is the window's to answer.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->acceptDrops())
            child->installEventFilter(this);
}

bool CQuelvarDlg::DragOnField(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    if (type == QEvent::Drop)
        dropEvent(drag);
    else if (drag->mimeData()->hasUrls() && m_logic.TakesDrop())
        drag->acceptProposedAction();
    else
        drag->ignore();
    return true;
}

void CQuelvarDlg::showEvent(QShowEvent* event) {
    // Centred on its screen; on a screen too small for it, the title bar stays in reach.
    if (!m_placed && screen() != nullptr) {
        m_placed = true;
        const QRect area = screen()->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    }
    QDialog::showEvent(event);
}

bool CQuelvarDlg::eventFilter(QObject* watched, QEvent* event) {
    // Ports come and go: the tool tip names the device the selected COM port is now.
    if (watched == m_comPorts && event->type() == QEvent::ToolTip)
        m_logic.OnComPortChanged();
    if (DragOnField(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace quelvar

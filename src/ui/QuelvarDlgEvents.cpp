// The main window's answers to the user: mode, Browse, drops, Upload, About, keys, close.
#include "ui/AboutDlg.h"
#include "ui/IpAddressEdit.h"
#include "ui/QuelvarDlg.h"
#include "upload/LinkChoice.h"
#include "upload/UploadSequence.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <system_error>

namespace quelvar {

void CQuelvarDlg::OnCbnSelchangeMode() {
    m_nMode = m_mode->currentIndex();
    const bool serial = m_nMode == 1;
    m_comPorts->setVisible(serial);
    m_ipAddress->setVisible(!serial);
    m_addressLabel->setText(serial ? QStringLiteral("Serial COM port :")
                                   : QStringLiteral("IP address :"));
}

void CQuelvarDlg::OnBnClickedBrowse() {
    QFileDialog chooser(this);
    chooser.setObjectName(QStringLiteral("firmwareChooser"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    // Qt's own chooser matches the pattern without regard to case, so firmware.s19 is
    // offered too; a desktop's native chooser might not.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // Other names are offered too (.srec, .mot, .s37): the check decides what is firmware.
    chooser.setNameFilters(
        {QStringLiteral("S19 Firmware Files (*.S19)"), QStringLiteral("All files (*)")});
    // Where the path in the field leads: the folder it names, or the folder of the file it
    // names, with that file chosen when it is there.
    const QFileInfo current(m_filePath->text());
    if (!m_filePath->text().isEmpty()) {
        if (current.isDir()) {
            chooser.setDirectory(current.absoluteFilePath());
        } else if (current.absoluteDir().exists()) {
            chooser.setDirectory(current.absoluteDir());
            if (current.isFile())
                chooser.selectFile(current.fileName());
        }
    }
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    m_filePath->setText(chooser.selectedFiles().constFirst());
}

bool CQuelvarDlg::TakesDrop(const QMimeData& dragged) const {
    return dragged.hasUrls() && m_filePath->isEnabled() && !IsRunActive();
}

void CQuelvarDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(*event->mimeData()))
        event->acceptProposedAction();
}

void CQuelvarDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesDrop(*event->mimeData()))
        event->acceptProposedAction();
}

void CQuelvarDlg::dropEvent(QDropEvent* event) {
    OnDropFiles(*event->mimeData());
    event->acceptProposedAction();
}

void CQuelvarDlg::TakeFileDropsFromFields() {
    // The fields would take a file manager's drag as text (its text/plain part) and insert
    // it where it was dropped: files dropped on them go to the window instead.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->acceptDrops())
            child->installEventFilter(this);
}

bool CQuelvarDlg::FileDropOnField(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    if (!drag->mimeData()->hasUrls())
        return false; // plain text is the field's own to take
    if (type == QEvent::Drop)
        dropEvent(drag);
    else if (TakesDrop(*drag->mimeData()))
        drag->acceptProposedAction();
    else
        drag->ignore();
    return true;
}

void CQuelvarDlg::OnDropFiles(const QMimeData& dropped) {
    if (!m_filePath->isEnabled() || IsRunActive())
        return;
    for (const QUrl& url : dropped.urls()) {
        if (url.isLocalFile()) {
            m_filePath->setText(url.toLocalFile());
            return;
        }
    }
}

void CQuelvarDlg::OnBnClickedUpload() {
    m_upload->setEnabled(false);
    // Upload is enabled again only by a run's last report, so an earlier run's thread has
    // finished its work by now.
    if (m_worker.joinable())
        m_worker.join();
    m_runActive = true;
    try {
        // The mode list's first entry is the network; any other, the serial bootloader.
        m_worker =
            std::thread(&CQuelvarDlg::RunUpload, this,
                        MakeModuleLink(m_nMode == 0 ? UploadLink::Network : UploadLink::Serial,
                                       m_network, m_serial));
    } catch (const std::system_error&) {
        m_runActive = false;
        m_upload->setEnabled(true);
    }
}

void CQuelvarDlg::RunUpload(const std::unique_ptr<ModuleLink>& link) {
    UploadProc(*this, *m_pLogger, *link);
    m_runActive = false;
}

void CQuelvarDlg::OnBnClickedAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CQuelvarDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would end the dialog; the window ends only by Quit or its close command.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuelvarDlg::closeEvent(QCloseEvent* event) {
    if (!m_closeEnabled || IsRunActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CQuelvarDlg::EnableCloseCommand(bool enabled) {
    m_closeEnabled = enabled;
    // The title bar's close button and Alt+F4 follow, where the window manager honours the
    // hint. setWindowFlags would re-create the native window, hiding it and ending the
    // dialog's event loop: the widget only records the flags and the native window takes
    // them in place.
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowCloseButtonHint, enabled);
    overrideWindowFlags(flags);
    if (QWindow* native = windowHandle())
        native->setFlags(flags);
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
        UpdateComPortToolTip();
    if (FileDropOnField(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace quelvar

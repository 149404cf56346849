// The main window drawing what the window logic says.
#include "ui/AboutDlg.h"
#include "ui/Icons.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/MessageBox.h"
#include "ui/QuelvarDlg.h"
#include "ui/SocketLayerFailure.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QWindow>
#include <algorithm>
#include <climits>

namespace quelvar {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's own chooser keeps its history and last folder in a settings file of the user's
// when it closes. The program writes no files: settings get a place that cannot hold one.
void KeepNoChooserSettings() {
    static const bool kept = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)kept;
}

int BarValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

} // namespace

void CQuelvarDlg::EnableControl(WindowControl control, bool enabled) {
    Control(control)->setEnabled(enabled);
}

bool CQuelvarDlg::IsControlEnabled(WindowControl control) const {
    return Control(control)->isEnabled();
}

void CQuelvarDlg::EnableCloseCommand(bool enabled) {
    // The title bar's close button and Alt+F4 follow, where the window manager honours the
    // hint. setWindowFlags would re-create the native window, hiding it and ending the
    // dialog's event loop: the widget only records the flags and the native window takes
    // them in place.
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowCloseButtonHint, enabled);
    overrideWindowFlags(flags);
    if (QWindow* native = windowHandle())
        native->setFlags(flags);
}

void CQuelvarDlg::ShowStepState(UploadStep step, StepState state) {
    StepIconLabel(step)->setPixmap(m_statePixmaps[state]);
}

void CQuelvarDlg::ShowStatusText(const std::string& text) {
    m_status->setText(FromUtf8(text));
}

void CQuelvarDlg::ShowProgress(const ProgressBarView& bar) {
    if (bar.busy) {
        // A range of 0..0 is Qt's busy bar: an endless moving band.
        m_progress->setTextVisible(false);
        m_progress->setRange(0, 0);
        return;
    }
    m_progress->setRange(0, BarValue(bar.maximum));
    m_progress->setValue(BarValue(bar.position));
    // The text holds no %p, %v or %m, so the bar shows it as it is.
    if (!bar.text.empty())
        m_progress->setFormat(FromUtf8(bar.text));
    m_progress->setTextVisible(!bar.text.empty());
}

void CQuelvarDlg::ShowAddressInput(bool comPortList, const std::string& label) {
    m_comPorts->setVisible(comPortList);
    m_ipAddress->setVisible(!comPortList);
    m_addressLabel->setText(FromUtf8(label));
}

void CQuelvarDlg::SetComPortToolTip(const std::string& text) {
    m_comPorts->setToolTip(FromUtf8(text));
}

void CQuelvarDlg::ShowButtonFaces() {
    setWindowIcon(m_hIcon);
    m_quit->setIcon(PictureIcon(Picture::Quit));
    m_upload->setIcon(PictureIcon(Picture::Upload));
    m_about->setIcon(PictureIcon(Picture::About));
}

std::string CQuelvarDlg::FilePathText() const {
    // The path as the file system spells it, whatever the field's text encoding.
    return QFile::encodeName(m_filePath->text()).toStdString();
}

void CQuelvarDlg::SetFilePathText(const std::string& path) {
    m_filePath->setText(QFile::decodeName(QByteArray::fromStdString(path)));
}

void CQuelvarDlg::FocusFilePath() {
    m_filePath->setFocus();
}

std::string CQuelvarDlg::ModuleAddressText() const {
    return m_ipAddress->Address().toStdString();
}

int CQuelvarDlg::ModeIndex() const {
    return m_mode->currentIndex();
}

void CQuelvarDlg::SelectMode(int index) {
    m_mode->setCurrentIndex(index);
}

int CQuelvarDlg::ComPortIndex() const {
    return m_comPorts->currentIndex();
}

void CQuelvarDlg::SelectComPort(int index) {
    m_comPorts->setCurrentIndex(index);
}

std::optional<std::string> CQuelvarDlg::ChooseFile(const FileChoice& choice) {
    KeepNoChooserSettings();
    QFileDialog chooser(this);
    chooser.setObjectName(QStringLiteral("firmwareChooser"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    // Qt's own chooser matches the pattern without regard to case, so firmware.s19 is
    // offered too; a desktop's native chooser might not.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    for (const FileFilter& filter : choice.filters)
        filters << FromUtf8(filter.description);
    chooser.setNameFilters(filters);
    if (!choice.folder.empty())
        chooser.setDirectory(QFile::decodeName(QByteArray::fromStdString(choice.folder)));
    if (!choice.fileName.empty())
        chooser.selectFile(QFile::decodeName(QByteArray::fromStdString(choice.fileName)));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(chooser.selectedFiles().constFirst()).toStdString();
}

void CQuelvarDlg::ShowMessageBox(MessageKind kind, const std::string& caption,
                                 const std::string& text) {
    quelvar::ShowMessageBox(
        this, kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
        FromUtf8(caption), FromUtf8(text), QStringLiteral("runMessage"));
}

void CQuelvarDlg::ShowSocketLayerFailure() {
    quelvar::ShowSocketLayerFailure(this);
}

void CQuelvarDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

ILogPanel& CQuelvarDlg::Log() {
    return *m_logPanel;
}

} // namespace quelvar

// The main window as the host of an upload run. The run calls these on its worker thread;
// each is carried out on the window's thread before it returns.
#include "ui/IpAddressEdit.h"
#include "ui/MessageBox.h"
#include "ui/QuelvarDlg.h"
#include "ui/UiThreadCall.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <climits>

namespace quelvar {

namespace {

int BarValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string CQuelvarDlg::GetFirmwarePath() {
    std::string path;
    // The path as the file system spells it, whatever the field's text encoding.
    CallOnUiThread(this, [&] { path = QFile::encodeName(m_filePath->text()).toStdString(); });
    return path;
}

std::string CQuelvarDlg::GetModuleAddress() {
    std::string address;
    CallOnUiThread(this, [&] { address = m_ipAddress->Address().toStdString(); });
    return address;
}

int CQuelvarDlg::GetComPortIndex() {
    int index = 0;
    CallOnUiThread(this, [&] { index = m_comPorts->currentIndex(); });
    return index;
}

void CQuelvarDlg::LockWindow() {
    CallOnUiThread(this, [this] {
        for (const UploadStep step : kStepIconRow)
            ShowStepState(step, STEP_PENDING);
        for (QWidget* control : LockedControls())
            control->setEnabled(false);
        EnableCloseCommand(false);
    });
}

void CQuelvarDlg::UnlockWindow() {
    CallOnUiThread(this, [this] {
        for (QWidget* control : LockedControls())
            control->setEnabled(true);
        EnableCloseCommand(true);
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_barPosition = 0;
    });
}

void CQuelvarDlg::SetStepIcon(UploadStep step, StepState state) {
    CallOnUiThread(this, [=, this] { ShowStepState(step, state); });
}

void CQuelvarDlg::SetStatusText(const std::string& text) {
    CallOnUiThread(this, [this, shown = FromUtf8(text)] { m_status->setText(shown); });
}

void CQuelvarDlg::StartBusyProgress() {
    // A range of 0..0 is Qt's busy bar: an endless moving band.
    CallOnUiThread(this, [this] { m_progress->setRange(0, 0); });
}

void CQuelvarDlg::StopBusyProgress() {
    CallOnUiThread(this, [this] {
        m_progress->setRange(0, 100);
        m_progress->setValue(std::min(m_barPosition, 100));
    });
}

void CQuelvarDlg::SetProgressRange(std::size_t maximum) {
    // The whole range, also beyond 65,535 records.
    CallOnUiThread(this, [this, upper = BarValue(maximum)] { m_progress->setRange(0, upper); });
}

void CQuelvarDlg::SetProgressPos(std::size_t position) {
    CallOnUiThread(this, [this, value = BarValue(position)] {
        m_barPosition = value;
        m_progress->setValue(value);
    });
}

void CQuelvarDlg::ShowMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) {
    CallOnUiThread(this, [&, this] {
        if (m_closing)
            return;
        ShowMessageBox(
            this, kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
            FromUtf8(caption), FromUtf8(text), QStringLiteral("runMessage"));
    });
}

} // namespace quelvar

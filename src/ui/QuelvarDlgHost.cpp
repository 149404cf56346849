// The main window as the host of an upload run. The run calls these on its worker thread;
// each is carried out on the window's thread before it returns.
#include "ui/IpAddressEdit.h"
#include "ui/MessageBox.h"
#include "ui/QuelvarDlg.h"
#include "ui/UiThreadCall.h"
#include "upload/FailureHints.h"
#include "upload/ProgressEstimate.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace quelvar {

namespace {

// How long the bar rests after a position went up before it shows the next: often
// enough to look continuous, seldom enough to leave the machine to the upload.
constexpr std::chrono::milliseconds kPositionPause(20);

int BarValue(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

template <typename Work> void CQuelvarDlg::Show(Work&& work) {
    CallOnUiThread(this, [this, &work] {
        // A position handed over before this operation goes up before it, never after.
        ShowFreshPosition();
        work();
    });
}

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
    Show([this] {
        ShowCounting(false);
        for (const UploadStep step : kStepsInLockOrder)
            ShowStepState(step, STEP_PENDING);
        for (QWidget* control : LockedControls())
            control->setEnabled(false);
        EnableCloseCommand(false);
    });
}

void CQuelvarDlg::UnlockWindow() {
    Show([this] {
        for (QWidget* control : LockedControls())
            control->setEnabled(true);
        EnableCloseCommand(true);
        ShowCounting(false);
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_barPosition = 0;
    });
}

void CQuelvarDlg::SetStepIcon(UploadStep step, StepState state) {
    Show([=, this] {
        // The sending step's end, whatever the bar shows next.
        if (step == STEP_SEND && state != STEP_PENDING)
            ShowCounting(false);
        ShowStepState(step, state);
    });
}

void CQuelvarDlg::SetStatusText(const std::string& text) {
    Show([this, shown = FromUtf8(text)] { m_status->setText(shown); });
}

void CQuelvarDlg::StartBusyProgress() {
    // A range of 0..0 is Qt's busy bar: an endless moving band.
    Show([this] {
        ShowCounting(false);
        m_progress->setRange(0, 0);
    });
}

void CQuelvarDlg::StopBusyProgress() {
    Show([this] {
        ShowCounting(false);
        m_progress->setRange(0, 100);
        m_progress->setValue(std::min(m_barPosition, 100));
    });
}

void CQuelvarDlg::SetProgressRange(std::size_t maximum) {
    // The whole range, also beyond 65,535 records. Only the record senders count on the
    // bar: the records go out from now on.
    Show([this, upper = BarValue(maximum)] {
        m_progress->setRange(0, upper);
        ShowCounting(true);
    });
}

void CQuelvarDlg::SetProgressPos(std::size_t position) {
    // Not waited for: once a record, a hand-over that waits for the window's thread would
    // cost the run about as much as the record itself, and the bar would be painted far
    // more often than anyone can see. The bar shows the latest position: at once when
    // none has gone up for a while, otherwise at the end of the pause, and in any case
    // before the next operation that waits.
    m_postedPosition.store(BarValue(position));
    m_positionFresh.store(true);
    if (QThread::currentThread() == thread()) {
        ShowFreshPosition();
        return;
    }
    if (m_positionPosted.exchange(true))
        return;
    PostToUiThread(this, [this] {
        ShowFreshPosition();
        QTimer::singleShot(kPositionPause, this, [this] {
            // From now on the next position goes up at once again.
            m_positionPosted.store(false);
            ShowFreshPosition();
        });
    });
}

void CQuelvarDlg::ShowFreshPosition() {
    // Taken before the value is read: a position handed over after this read is fresh.
    if (!m_positionFresh.exchange(false))
        return;
    const int value = m_postedPosition.load();
    m_barPosition = value;
    m_progress->setValue(value);
    ShowTimeLeft();
}

void CQuelvarDlg::ShowCounting(bool counting) {
    m_counting = counting;
    if (counting) {
        m_countStart = std::chrono::steady_clock::now();
        m_progress->setFormat(QStringLiteral("%p%"));
    }
    m_progress->setTextVisible(counting);
}

void CQuelvarDlg::ShowTimeLeft() {
    if (!m_counting)
        return;
    const ProgressEstimate estimate =
        EstimateProgress(static_cast<std::size_t>(std::max(m_barPosition, 0)),
                         static_cast<std::size_t>(std::max(m_progress->maximum(), 0)),
                         std::chrono::steady_clock::now() - m_countStart);
    m_progress->setFormat(estimate.known
                              ? QStringLiteral("%p% \u2013 ") +
                                    QString::fromStdString(MinutesSeconds(estimate.secondsLeft)) +
                                    QStringLiteral(" left")
                              : QStringLiteral("%p%"));
}

void CQuelvarDlg::ShowMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) {
    Show([&, this] {
        if (m_closing)
            return;
        ShowMessageBox(
            this, kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
            FromUtf8(caption), FromUtf8(text), QStringLiteral("runMessage"));
    });
}

void CQuelvarDlg::ReportOutcome(const UploadOutcome& outcome) {
    // Logged from the run's thread like the run's own lines, so that the hint follows them.
    static const HintAdvice advice{"the COM port list's tool tip names the device of each port"};
    if (const std::string hint = FailureHint(outcome, advice); !hint.empty())
        m_pLogger->AddLine(hint);
}

} // namespace quelvar

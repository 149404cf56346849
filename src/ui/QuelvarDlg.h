#pragma once

#include "link/ModuleLink.h"
#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace quelvar {

class IpAddressEdit;
class LogPanel;

// The main window: the firmware file, the link to the module, the Upload, About and Quit
// buttons, the five step icons, the status line, the progress bar and the log. An upload
// runs on a worker thread of the window's own, which reaches the controls only through
// IUploadHost: every operation is carried out on the window's thread, in call order,
// before the worker goes on.
class CQuelvarDlg : public QDialog, public IUploadHost {
    Q_OBJECT

public:
    // The settings are the link's ports and time-outs; the program uses the defaults.
    explicit CQuelvarDlg(const NetworkSettings& network = NetworkSettings(),
                         const SerialSettings& serial = SerialSettings());
    // Waits for a run still going (the window cannot close during one) before the window
    // and its log go, so that no thread outlives them.
    ~CQuelvarDlg() override;

    std::string GetFirmwarePath() override;
    std::string GetModuleAddress() override;
    int GetComPortIndex() override;
    void LockWindow() override;
    void UnlockWindow() override;
    void SetStepIcon(UploadStep step, StepState state) override;
    void SetStatusText(const std::string& text) override;
    void StartBusyProgress() override;
    void StopBusyProgress() override;
    void SetProgressRange(std::size_t maximum) override;
    void SetProgressPos(std::size_t position) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageKind kind) override;
    void ReportOutcome(const UploadOutcome& outcome) override;

    // True from the click on Upload until the run's thread has finished its work.
    bool IsRunActive() const { return m_runActive.load(); }
    // The state the step's icon shows.
    StepState ShownStepState(UploadStep step) const;

    // The controls, for tests and screenshots.
    QLineEdit* FilePathField() const { return m_filePath; }
    QPushButton* BrowseButton() const { return m_browse; }
    QComboBox* ModeList() const { return m_mode; }
    QLabel* AddressLabel() const { return m_addressLabel; }
    IpAddressEdit* IpAddressField() const { return m_ipAddress; }
    QComboBox* ComPortList() const { return m_comPorts; }
    QPushButton* UploadButton() const { return m_upload; }
    QPushButton* AboutButton() const { return m_about; }
    QPushButton* QuitButton() const { return m_quit; }
    QLabel* StatusLine() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }
    LogPanel* LogView() const { return m_logPanel; }
    QLabel* StepIconLabel(UploadStep step) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void OnCbnSelchangeMode();
    void OnBnClickedBrowse();
    void OnDropFiles(const QMimeData& dropped);
    bool TakesDrop(const QMimeData& dragged) const;
    void TakeFileDropsFromFields();
    // A drag of files over a field, handled as the window's; false for other events.
    bool FileDropOnField(QEvent* event);
    void OnBnClickedUpload();
    void OnBnClickedAbout();
    void RunUpload(const std::unique_ptr<ModuleLink>& link);
    void JoinFinishedRun();
    void UpdateComPortToolTip();
    void ShowStepState(UploadStep step, StepState state);
    // The bar while the records are sent: the percentage and the time left in its text.
    void ShowCounting(bool counting);
    void ShowTimeLeft();
    void ShowFreshPosition();
    // Carries out an operation of the run that changes what the window shows.
    template <typename Work> void Show(Work&& work);
    // The eight controls a run disables, in the order it disables them.
    std::array<QWidget*, 8> LockedControls() const;
    void EnableCloseCommand(bool enabled);

    QIcon m_hIcon;
    QLineEdit* m_filePath = nullptr;
    QPushButton* m_quit = nullptr;
    QLabel* m_localCheckIcon = nullptr;
    QLabel* m_receivedIcon = nullptr;
    QLabel* m_flashedIcon = nullptr;
    QLabel* m_linkTestIcon = nullptr;
    QPushButton* m_upload = nullptr;
    IpAddressEdit* m_ipAddress = nullptr;
    QPushButton* m_about = nullptr;
    LogPanel* m_logPanel = nullptr;
    std::unique_ptr<CLogger> m_pLogger;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_erasedIcon = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_addressLabel = nullptr;
    QComboBox* m_comPorts = nullptr;
    int m_nMode = 0;

    const NetworkSettings m_network;
    const SerialSettings m_serial;
    // The window's close command; off while a run has the window locked.
    bool m_closeEnabled = true;
    // Set while the window object goes: a run still reporting shows no more message boxes.
    bool m_closing = false;
    bool m_placed = false; // centred on the screen at the first showing
    // The bar's position, kept across the busy style as the bar itself would keep it.
    int m_barPosition = 0;
    bool m_counting = false; // the records are being sent
    std::chrono::steady_clock::time_point m_countStart;
    // The latest position the run handed over; whether it has yet to go up; whether a
    // hand-over is on its way or the bar rests after one.
    std::atomic<int> m_postedPosition{0};
    std::atomic<bool> m_positionFresh{false};
    std::atomic<bool> m_positionPosted{false};
    std::array<QPixmap, 3> m_statePixmaps; // by StepState
    std::atomic<bool> m_runActive{false};
    std::thread m_worker;
};

} // namespace quelvar

#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "ui/QtUiThread.h"
#include "window/MainWindowLogic.h"
#include "window/MainWindowView.h"

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace quelvar {

class IpAddressEdit;
class LogPanel;

// The main window drawn with Qt: the firmware file, the link to the module, the Upload,
// About and Quit buttons, the five step icons, the status line, the progress bar and the
// log. What the window decides is the window logic's; this view draws what it says and
// hands it the controls' events. An upload runs on the logic's worker thread and reaches
// the controls through Host(), carried out on the window's thread.
class CQuelvarDlg : public QDialog, public IMainWindowView {
    Q_OBJECT

public:
    // The settings are the link's ports and time-outs; the program uses the defaults.
    explicit CQuelvarDlg(const NetworkSettings& network = NetworkSettings(),
                         const SerialSettings& serial = SerialSettings());
    // Waits for a run still going (the window cannot close during one) before the window
    // and its log go, so that no thread outlives them.
    ~CQuelvarDlg() override;

    // The host an upload run reports to (from any thread).
    IUploadHost& Host() { return m_logic.Host(); }
    // True from the click on Upload until the run's thread has finished its work.
    bool IsRunActive() const { return m_logic.IsRunActive(); }
    // The state the step's icon shows.
    StepState ShownStepState(UploadStep step) const { return m_logic.ShownStepState(step); }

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

    // What the window logic asks of the view.
    void EnableControl(WindowControl control, bool enabled) override;
    bool IsControlEnabled(WindowControl control) const override;
    void EnableCloseCommand(bool enabled) override;
    void ShowStepState(UploadStep step, StepState state) override;
    void ShowStatusText(const std::string& text) override;
    void ShowProgress(const ProgressBarView& bar) override;
    void ShowAddressInput(bool comPortList, const std::string& label) override;
    void SetComPortToolTip(const std::string& text) override;
    void ShowButtonFaces() override;
    std::string FilePathText() const override;
    void SetFilePathText(const std::string& path) override;
    void FocusFilePath() override;
    std::string ModuleAddressText() const override;
    int ModeIndex() const override;
    void SelectMode(int index) override;
    int ComPortIndex() const override;
    void SelectComPort(int index) override;
    std::optional<std::string> ChooseFile(const FileChoice& choice) override;
    void ShowMessageBox(MessageKind kind, const std::string& caption,
                        const std::string& text) override;
    void ShowSocketLayerFailure() override;
    void ShowAboutBox() override;
    ILogPanel& Log() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls in tab order, group box by group box.
    void CreateControls();
    void CreateFileSelection();
    void CreateCommunication();
    void CreateStatus();
    void CreateApplicationButtons();
    void CreateOperations();
    void SetTabOrderAndNames();
    void ConnectControls();

    QWidget* Control(WindowControl control) const;
    void TakeFileDropsFromFields();
    // A drag over a field, handled as the window's; false for other events.
    bool DragOnField(QEvent* event);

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
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_erasedIcon = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_addressLabel = nullptr;
    QComboBox* m_comPorts = nullptr;

    bool m_placed = false;                 // centred on the screen at the first showing
    std::array<QPixmap, 3> m_statePixmaps; // by StepState
    QtUiThread m_uiThread{this};
    MainWindowLogic m_logic;
};

} // namespace quelvar

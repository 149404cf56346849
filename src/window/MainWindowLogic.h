#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "window/MainWindowView.h"
#include "window/ProgressDisplay.h"
#include "window/UiThread.h"
#include "window/UploadWorker.h"
#include "window/WindowUploadHost.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quelvar {

// What the main window decides, whatever toolkit draws it: the answers to the user's
// events, and what each report of a run does to the controls. The toolkit's window is a
// view that draws (IMainWindowView) and forwards its controls' events here. Everything
// here runs on the window's thread except the run itself, which reaches the window through
// Host() on its worker thread.
class MainWindowLogic {
public:
    MainWindowLogic(IMainWindowView& view, IUiThread& uiThread,
                    const NetworkSettings& network = NetworkSettings(),
                    const SerialSettings& serial = SerialSettings());
    // Ends as EndRuns does.
    ~MainWindowLogic();
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    // The window's set-up, once its controls exist: the socket layer checked, the first
    // mode and port chosen, the button faces, every step pending, the log, the focus.
    void OnInitDialog();
    // The window goes while a run still reports (torn down from outside: it cannot be
    // closed during one): serves the run's requests, showing no more message boxes, until
    // the run has ended, then joins its thread. Called by the view before its controls go.
    void EndRuns();

    // The user's events.
    void OnCbnSelchangeMode();
    void OnComPortChanged(); // and before its tool tip shows: ports come and go
    void OnBnClickedBrowse();
    // Whether a drag of files would be taken now.
    bool TakesDrop() const;
    // The first of the dropped paths goes into the file path field, unless a run has it.
    void OnDropFiles(const std::vector<std::string>& paths);
    void OnBnClickedUpload();
    void OnBnClickedAbout();
    // Whether the window may end this way now: Escape never ends it, Quit and the close
    // command not during a run.
    bool MayEnd(WindowEnding how) const;

    // The run's reports, carried out on the window's thread (see WindowUploadHost).
    void LockWindow();
    void UnlockWindow();
    void SetStepIcon(UploadStep step, StepState state);
    void SetStatusText(const std::string& text);
    void StartBusyProgress();
    void StopBusyProgress();
    void SetProgressRange(std::size_t maximum);
    void SetProgressPos(std::size_t position);
    void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind);

    // The host the run reports to, on its worker thread.
    IUploadHost& Host() { return m_host; }
    CLogger& Logger() { return *m_pLogger; }
    IMainWindowView& View() { return m_view; }

    // True from the click on Upload until the run's thread has finished its work.
    bool IsRunActive() const { return m_worker.IsActive(); }
    StepState ShownStepState(UploadStep step) const { return m_stepStates[step]; }
    const ProgressBarView& ShownProgress() const { return m_progress.View(); }
    bool CloseEnabled() const { return m_closeEnabled; }
    // What the COM port list's tool tip says of its selected port.
    std::string ComPortToolTip() const;

private:
    void ShowStepState(UploadStep step, StepState state);
    void ShowProgress();

    IMainWindowView& m_view;
    IUiThread& m_uiThread;
    const NetworkSettings m_network;
    const SerialSettings m_serial;
    int m_nMode = kNetworkMode;
    std::array<StepState, 5> m_stepStates{};
    ProgressDisplay m_progress;
    bool m_closeEnabled = true;
    bool m_closing = false;
    std::unique_ptr<CLogger> m_pLogger;
    WindowUploadHost m_host;
    UploadWorker m_worker;
};

} // namespace quelvar

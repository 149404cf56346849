#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "window/MainWindowLogic.h"
#include "window/MainWindowView.h"
#include "winui/KeyFilter.h"
#include "winui/LogPanel.h"
#include "winui/ProgressBar.h"
#include "winui/Win32UiThread.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <memory>
#include <string>

namespace quelvar {

// The main window drawn with Win32, from dialog template 102: the firmware file, the link
// to the module, the Upload, About and Quit buttons, the five step icons, the status line,
// the progress bar and the log. What the window decides is the window logic's; this view
// draws what it says and hands it the controls' events. An upload runs on the logic's
// worker thread and reaches the controls through Host(), carried out on the window's
// thread.
class CQuelvarDlg : public IMainWindowView {
public:
    // The settings are the link's ports and time-outs; the program uses the defaults.
    explicit CQuelvarDlg(const NetworkSettings& network = NetworkSettings(),
                         const SerialSettings& serial = SerialSettings());
    // Waits for a run still going (the window cannot close during one) while its window
    // is still there, then lets the window go.
    ~CQuelvarDlg();
    CQuelvarDlg(const CQuelvarDlg&) = delete;
    CQuelvarDlg& operator=(const CQuelvarDlg&) = delete;

    // The program's way: the window modal on this thread until Quit or the Close command
    // ends it.
    void DoModal();
    // The window made modeless on this thread (tests): its messages are served by whoever
    // serves this thread's messages, e.g. UiThread().ServeUntil. Quit and Close end it as
    // they end the modal one: the window is hidden, and Ended() tells.
    HWND Create();

    HWND Handle() const { return m_hWnd; }
    bool Ended() const { return m_ended; }
    IUiThread& UiThread() { return m_uiThread; }

    // The host an upload run reports to, and the run's log (from any thread).
    IUploadHost& Host() { return m_logic.Host(); }
    CLogger& Logger() { return m_logic.Logger(); }
    bool IsRunActive() const { return m_logic.IsRunActive(); }
    StepState ShownStepState(UploadStep step) const { return m_logic.ShownStepState(step); }
    // What the COM port list's tool tip says now.
    std::string ComPortToolTip() const { return m_logic.ComPortToolTip(); }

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

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The events, in QuelvarDlgEvents.cpp.
    void OnInitDialog(HWND window);
    void OnDestroy();
    void OnCommand(WORD id, WORD code);
    void OnDropFiles(HDROP drop);
    bool OnNotify(const NMHDR& header);
    // Ends the window if the logic allows this way now; true when it ended.
    bool EndIfAllowed(WindowEnding how, INT_PTR result);
    bool PaintMinimised();
    // The keys the dialog manager never sees (see KeyFilter).
    bool SwallowsKey(const MSG& message) const;

    void FillLists();
    void CreateComPortToolTip();
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    HWND Control(WindowControl control) const;
    HWND StepIcon(UploadStep step) const;

    HWND m_hWnd = nullptr;
    bool m_modal = false;
    bool m_ended = false;
    HICON m_hIcon = nullptr;      // the application's, at the system's icon size
    HICON m_hSmallIcon = nullptr; // and at its small icon size
    HWND m_toolTip = nullptr;     // destroyed with the window, which owns it
    std::wstring m_comPortToolTip;
    LogPanel m_logPanel;
    ProgressBar m_progressBar;
    std::unique_ptr<KeyFilter> m_keyFilter;
    Win32UiThread m_uiThread;
    MainWindowLogic m_logic;
};

} // namespace quelvar

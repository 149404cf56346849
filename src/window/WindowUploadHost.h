#pragma once

#include "upload/Logger.h"
#include "upload/UploadHost.h"
#include "window/UiThread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace quelvar {

class MainWindowLogic;

// The main window as the host of an upload run, on the run's worker thread: every
// operation is carried out on the window's thread, in call order, before the worker goes
// on; so is every line of the run's log. Only the record count on the progress bar is
// handed over without waiting (see SetProgressPos).
class WindowUploadHost : public IUploadHost {
public:
    // How long the bar rests after a position went up before it shows the next: often
    // enough to look continuous, seldom enough to leave the machine to the upload. Each
    // wake-up of the window's thread costs the upload more than the work it does.
    static constexpr std::chrono::milliseconds kPositionPause{100};

    WindowUploadHost(MainWindowLogic& window, IUiThread& uiThread);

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

    // The window's log panel as the run's logger writes to it.
    ILogPanel& LogPanel() { return m_logPanel; }

private:
    // Hands the view's log panel each line on the window's thread, as a report that waits.
    class UiThreadLogPanel : public ILogPanel {
    public:
        explicit UiThreadLogPanel(WindowUploadHost& host) : m_host(host) {}
        void AddLogLine(const std::string& stamp, const std::string& text, bool first) override;
        void EndLogLine() override;

    private:
        WindowUploadHost& m_host;
    };

    // Carries out a report that changes what the window shows.
    template <typename Work> void Show(Work&& work);
    // On the window's thread: the position handed over last, if it has not gone up yet.
    void ShowFreshPosition();
    // On the window's thread: the pause after a position went up, and what ends it.
    void RestAfterPosition();

    MainWindowLogic& m_window;
    IUiThread& m_uiThread;
    UiThreadLogPanel m_logPanel;
    // The latest position the run handed over; whether it has yet to go up; whether a
    // hand-over is on its way or the bar rests after one.
    std::atomic<std::size_t> m_postedPosition{0};
    std::atomic<bool> m_positionFresh{false};
    std::atomic<bool> m_positionPosted{false};
};

} // namespace quelvar

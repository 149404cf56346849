#pragma once

#include "upload/Logger.h"
#include "window/MainWindowView.h"
#include "window/UiThread.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::test {

// "busy", or "position/maximum", with the bar's text in quotes when it has one.
std::string BarText(const ProgressBarView& bar);

// A main window without a toolkit: it writes down every request of the window logic, in
// order, as one line each ("enable Upload off", "step Erased done", "bar 3/5 \"60%\"",
// "log Erase -> OK", ...), keeps what it was last told, and answers the logic's reads from
// fields that a test sets. Its log panel writes its lines down in the same list. Every
// request must come on the window's thread: one from elsewhere is counted.
class FakeWindowView final : public IMainWindowView, public ILogPanel {
public:
    explicit FakeWindowView(const IUiThread& uiThread) : m_uiThread(uiThread) {}

    // The window's answers to the logic's reads.
    std::string filePath;
    std::string moduleAddress = "0.0.0.0"; // what an empty IP address field reads
    int modeIndex = -1;                    // a list with nothing selected until set-up
    int comPortIndex = -1;
    std::optional<std::string> chosenFile; // the file chooser's answer; nothing: cancelled

    // Every request, in order.
    std::vector<std::string> calls;
    // The requests that begin with `prefix`, without it ("step ", "status ", "log ", ...).
    std::vector<std::string> CallsOf(std::string_view prefix) const;

    // What the window shows now.
    std::map<WindowControl, bool> enabled; // a control not named here is enabled
    bool closeCommandEnabled = true;
    std::array<std::optional<StepState>, 5> steps;
    std::string status;
    std::optional<ProgressBarView> bar;
    std::string addressLabel;
    bool comPortListShown = false;
    std::string comPortToolTip;
    std::vector<FileChoice> choicesOffered;

    struct Box {
        MessageKind kind;
        std::string caption;
        std::string text;
        bool windowLocked; // every input and the close command disabled while it is open
        std::vector<std::string> logWhileOpen;
    };
    std::vector<Box> boxes;
    // The log panel's lines as it shows them: an ended line leaves an empty one.
    std::vector<std::string> LogLines() const;
    std::vector<std::string> logStamps; // each log line's stamp, in order
    std::vector<bool> logFirstFlags;

    // Requests that came on another thread than the window's.
    mutable std::atomic<int> requestsOffTheWindowThread{0};

    bool AllInputsLocked() const;
    bool AllInputsEnabled() const;

    // IMainWindowView
    void EnableControl(WindowControl control, bool enable) override;
    bool IsControlEnabled(WindowControl control) const override;
    void EnableCloseCommand(bool enable) override;
    void ShowStepState(UploadStep step, StepState state) override;
    void ShowStatusText(const std::string& text) override;
    void ShowProgress(const ProgressBarView& shown) override;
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
    ILogPanel& Log() override { return *this; }

    // ILogPanel
    void AddLogLine(const std::string& stamp, const std::string& text, bool first) override;
    void EndLogLine() override;

private:
    void Note(std::string call);
    void OnWindowThread() const;

    const IUiThread& m_uiThread;
};

// The control's name as the view's list of requests spells it.
const char* ControlName(WindowControl control);

} // namespace quelvar::test

/*
 * Stands in for the main window by turning each request that changes or shows something into a
 * line in calls and storing values it carried for the test to read. Such requests go through Note,
 * plain reads only through OnWindowThread; both paths count a call from another thread instead of
 * refusing it. Stored values feed later reads, so SelectMode(2) makes ModeIndex return 2. CallsOf
 * and LogLines pick their answers out of calls, so they depend on the exact prefixes written here.
 */
#include "FakeWindowView.h"

#include "window/WindowControl.h"

#include <algorithm>

namespace quelvar::test {

// A busy bar hides its numbers and text. Otherwise position 3 of 5 with the text 60% reads 3/5
// "60%", and without a text just 3/5.
std::string BarText(const ProgressBarView& bar) {
    if (bar.busy)
        return "busy";
    std::string text = std::to_string(bar.position) + "/" + std::to_string(bar.maximum);
    if (!bar.text.empty())
        text += " \"" + bar.text + "\"";
    return text;
}

const char* ControlName(WindowControl control) {
    switch (control) {
    case WindowControl::Browse:
        return "Browse";
    case WindowControl::Upload:
        return "Upload";
    case WindowControl::About:
        return "About";
    case WindowControl::Quit:
        return "Quit";
    case WindowControl::FilePath:
        return "FilePath";
    case WindowControl::IpAddress:
        return "IpAddress";
    case WindowControl::Mode:
        return "Mode";
    case WindowControl::ComPorts:
        return "ComPorts";
    }
    return "?";
}

// The match is by plain prefix: "log " with its space leaves out log-end, while "log" would also
// take it and return -end.
std::vector<std::string> FakeWindowView::CallsOf(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.starts_with(prefix))
            found.push_back(call.substr(prefix.size()));
    return found;
}

// The line "log Erase -> OK" followed by "log-end" gives two entries, "Erase -> OK" and an empty
// one. The 4 is the length of the prefix with its space.
std::vector<std::string> FakeWindowView::LogLines() const {
    std::vector<std::string> lines;
    for (const std::string& call : calls) {
        if (call.starts_with("log "))
            lines.push_back(call.substr(4));
        else if (call == "log-end")
            lines.emplace_back();
    }
    return lines;
}

// Not the opposite of AllInputsEnabled: with the close command off and one of kLockedControls
// still on, both are false. The reads pass the thread check, so call it on the window's thread.
bool FakeWindowView::AllInputsLocked() const {
    return !closeCommandEnabled && std::ranges::none_of(kLockedControls, [this](auto control) {
        return IsControlEnabled(control);
    });
}

bool FakeWindowView::AllInputsEnabled() const {
    return closeCommandEnabled && std::ranges::all_of(kLockedControls, [this](auto control) {
               return IsControlEnabled(control);
           });
}

void FakeWindowView::OnWindowThread() const {
    if (!m_uiThread.IsUiThread())
        ++requestsOffTheWindowThread;
}

void FakeWindowView::Note(std::string call) {
    OnWindowThread();
    calls.push_back(std::move(call));
}

void FakeWindowView::EnableControl(WindowControl control, bool enable) {
    Note(std::string("enable ") + ControlName(control) + (enable ? " on" : " off"));
    enabled[control] = enable;
}

bool FakeWindowView::IsControlEnabled(WindowControl control) const {
    OnWindowThread();
    const auto found = enabled.find(control);
    return found == enabled.end() || found->second;
}

void FakeWindowView::EnableCloseCommand(bool enable) {
    Note(enable ? "close command on" : "close command off");
    closeCommandEnabled = enable;
}

void FakeWindowView::ShowStepState(UploadStep step, StepState state) {
    Note(std::string("step ") + StepLabel(step) + " " + StepStateName(state));
    steps[step] = state;
}

void FakeWindowView::ShowStatusText(const std::string& text) {
    Note("status " + text);
    status = text;
}

void FakeWindowView::ShowProgress(const ProgressBarView& shown) {
    Note("bar " + BarText(shown));
    bar = shown;
}

void FakeWindowView::ShowAddressInput(bool comPortList, const std::string& label) {
    Note(std::string("address input ") + (comPortList ? "COM list" : "IP field") + " \"" + label +
         "\"");
    comPortListShown = comPortList;
    addressLabel = label;
}

void FakeWindowView::SetComPortToolTip(const std::string& text) {
    Note("tool tip");
    comPortToolTip = text;
}

void FakeWindowView::ShowButtonFaces() {
    Note("button faces");
}

std::string FakeWindowView::FilePathText() const {
    OnWindowThread();
    return filePath;
}

void FakeWindowView::SetFilePathText(const std::string& path) {
    Note("path " + path);
    filePath = path;
}

void FakeWindowView::FocusFilePath() {
    Note("focus FilePath");
}

std::string FakeWindowView::ModuleAddressText() const {
    OnWindowThread();
    return moduleAddress;
}

int FakeWindowView::ModeIndex() const {
    OnWindowThread();
    return modeIndex;
}

void FakeWindowView::SelectMode(int index) {
    Note("select mode " + std::to_string(index));
    modeIndex = index;
}

int FakeWindowView::ComPortIndex() const {
    OnWindowThread();
    return comPortIndex;
}

void FakeWindowView::SelectComPort(int index) {
    Note("select COM " + std::to_string(index));
    comPortIndex = index;
}

std::optional<std::string> FakeWindowView::ChooseFile(const FileChoice& choice) {
    Note("choose file");
    choicesOffered.push_back(choice);
    // The answer stays set, so a second call gets the same file until the test changes it.
    return chosenFile;
}

void FakeWindowView::ShowMessageBox(MessageKind kind, const std::string& caption,
                                    const std::string& text) {
    Note(std::string("box ") + MessageKindName(kind) + " \"" + caption + "\" \"" + text + "\"");
    // Records the lock state and the log as they are when the box opens, since both can change
    // afterwards. A log line written later is therefore missing from logWhileOpen.
    boxes.push_back({kind, caption, text, AllInputsLocked(), LogLines()});
}

void FakeWindowView::ShowSocketLayerFailure() {
    Note("socket layer failure");
}

void FakeWindowView::ShowAboutBox() {
    Note("about box");
}

void FakeWindowView::AddLogLine(const std::string& stamp, const std::string& text, bool first) {
    // Only the text enters calls. The stamp and the flag go to parallel lists with one entry per
    // AddLogLine, so the empty lines that log-end leaves have no entry there.
    Note("log " + text);
    logStamps.push_back(stamp);
    logFirstFlags.push_back(first);
}

void FakeWindowView::EndLogLine() {
    Note("log-end");
}

} // namespace quelvar::test

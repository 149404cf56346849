#pragma once

#include "upload/UploadHost.h"
#include "window/FileChoice.h"
#include "window/ProgressDisplay.h"
#include "window/WindowControl.h"

#include <optional>
#include <string>

namespace quelvar {

class ILogPanel;

// A toolkit's main window as the window logic sees it: the controls it draws and the
// dialogs it opens. Called on the window's thread only. Texts are UTF-8; a path is
// spelled as the file system opens it.
class IMainWindowView {
public:
    virtual void EnableControl(WindowControl control, bool enabled) = 0;
    virtual bool IsControlEnabled(WindowControl control) const = 0;
    // The close command of the window's system menu, its title bar button and Alt+F4.
    virtual void EnableCloseCommand(bool enabled) = 0;

    virtual void ShowStepState(UploadStep step, StepState state) = 0;
    virtual void ShowStatusText(const std::string& text) = 0;
    virtual void ShowProgress(const ProgressBarView& bar) = 0;

    // The COM port list in the address input's place (serial) or the IP address field,
    // and the label above them.
    virtual void ShowAddressInput(bool comPortList, const std::string& label) = 0;
    virtual void SetComPortToolTip(const std::string& text) = 0;
    // Icons on the Upload, About and Quit buttons, and the application icon.
    virtual void ShowButtonFaces() = 0;

    virtual std::string FilePathText() const = 0;
    virtual void SetFilePathText(const std::string& path) = 0;
    virtual void FocusFilePath() = 0;
    // The IP address field's four numbers as dotted text; a blank number reads 0.
    virtual std::string ModuleAddressText() const = 0;
    virtual int ModeIndex() const = 0;
    virtual void SelectMode(int index) = 0;
    virtual int ComPortIndex() const = 0;
    virtual void SelectComPort(int index) = 0;

    // The toolkit's file-open dialog: the chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const FileChoice& choice) = 0;
    // A message box owned by the window, with an OK button; returns once it was closed.
    virtual void ShowMessageBox(MessageKind kind, const std::string& caption,
                                const std::string& text) = 0;
    // "AfxSocketInit FAILED", with the application's name as its caption and no icon.
    virtual void ShowSocketLayerFailure() = 0;
    // The About box, modal; returns once it was closed.
    virtual void ShowAboutBox() = 0;

    // The log panel; its lines are written on the window's thread.
    virtual ILogPanel& Log() = 0;

protected:
    ~IMainWindowView() = default;
};

} // namespace quelvar

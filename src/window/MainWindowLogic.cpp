/*
 * Answers the window's events and draws what a run reports. A click on Upload starts UploadProc on
 * the worker thread; its reports come back through m_host to the methods from LockWindow on, which
 * update the step states and the progress display and then the view. OnInitDialog has to come
 * before the first upload, because it creates the logger that the run writes to.
 */
#include "window/MainWindowLogic.h"

#include "netlink/SocketLayer.h"
#include "seriallink/ComPortNames.h"
#include "upload/LinkChoice.h"
#include "upload/UploadSequence.h"

namespace quelvar {

MainWindowLogic::MainWindowLogic(IMainWindowView& view, IUiThread& uiThread,
                                 const NetworkSettings& network, const SerialSettings& serial)
    : m_view(view), m_uiThread(uiThread), m_network(network), m_serial(serial),
      m_host(*this, uiThread) {
    m_stepStates.fill(STEP_PENDING);
}

MainWindowLogic::~MainWindowLogic() {
    EndRuns();
}

void MainWindowLogic::OnInitDialog() {
    // The socket layer was checked at start-up; a window made without it still opens.
    if (!SocketLayerUsable())
        m_view.ShowSocketLayerFailure();
    m_view.SelectMode(kNetworkMode);
    m_view.SelectComPort(0);
    // The handlers are called directly, so that m_nMode, the address label and the tool tip match
    // the selections just made without relying on the view to send change events.
    OnCbnSelchangeMode();
    OnComPortChanged();
    m_view.ShowButtonFaces();
    for (const UploadStep step : kStepsInLockOrder)
        ShowStepState(step, STEP_PENDING);
    ShowProgress();
    m_pLogger = std::make_unique<CLogger>(&m_host.LogPanel());
    m_view.FocusFilePath();
}

void MainWindowLogic::EndRuns() {
    m_closing = true;
    // Joining straight away would deadlock: the run waits for this thread to carry out its
    // reports, so they are served until the worker is done.
    if (m_worker.IsActive())
        m_uiThread.ServeUntil([this] { return !m_worker.IsActive(); });
    m_worker.Join();
}

void MainWindowLogic::OnCbnSelchangeMode() {
    m_nMode = m_view.ModeIndex();
    const bool serial = m_nMode == kSerialMode;
    m_view.ShowAddressInput(serial, serial ? "Serial COM port :" : "IP address :");
}

void MainWindowLogic::OnComPortChanged() {
    m_view.SetComPortToolTip(ComPortToolTip());
}

std::string MainWindowLogic::ComPortToolTip() const {
    const int index = m_view.ComPortIndex();
    const std::string name = ComPortName(index);
    // The list index starts at 0 and the port number at 1: index 2 asks about port 3.
    const std::string device = DescribeComPort(index + 1, m_serial.resolveComPort);
    return device.empty() ? name + ": no serial port stands for it here" : name + " is " + device;
}

void MainWindowLogic::OnBnClickedBrowse() {
    if (std::optional<std::string> chosen =
            m_view.ChooseFile(FirmwareFileChoice(m_view.FilePathText())))
        m_view.SetFilePathText(*chosen);
}

bool MainWindowLogic::TakesDrop() const {
    // The run check also covers the time between the click on Upload and the run's LockWindow,
    // when the field may still be enabled.
    return m_view.IsControlEnabled(WindowControl::FilePath) && !IsRunActive();
}

void MainWindowLogic::OnDropFiles(const std::vector<std::string>& paths) {
    if (!TakesDrop() || paths.empty())
        return;
    m_view.SetFilePathText(paths.front());
}

void MainWindowLogic::OnBnClickedUpload() {
    // One run at a time, whatever click the view lets through: starting another would join
    // the active run's thread on this thread, which that run waits for.
    if (IsRunActive())
        return;
    // Disabled at once, since the run's LockWindow is carried out later. If the worker does not
    // start, no run will come to unlock the window, so the button is enabled again below.
    m_view.EnableControl(WindowControl::Upload, false);
    // The mode list's first entry is the network; any other, the serial bootloader.
    std::shared_ptr<ModuleLink> link = MakeModuleLink(
        m_nMode == kNetworkMode ? UploadLink::Network : UploadLink::Serial, m_network, m_serial);
    // The lambda holds its own share of the link, which keeps it alive after this handler returns.
    // No cancellation request is passed, so EndRuns has to wait until the run ends by itself.
    const bool started = m_worker.Start([this, link] { UploadProc(m_host, *m_pLogger, *link); });
    if (!started)
        m_view.EnableControl(WindowControl::Upload, true);
}

void MainWindowLogic::OnBnClickedAbout() {
    m_view.ShowAboutBox();
}

bool MainWindowLogic::MayEnd(WindowEnding how) const {
    // The run check outlasts the flag: UnlockWindow sets m_closeEnabled again while the worker may
    // still be finishing.
    return how != WindowEnding::Escape && m_closeEnabled && !IsRunActive();
}

void MainWindowLogic::ShowStepState(UploadStep step, StepState state) {
    // The step's enum value is the array index, from STEP_LINK at 0 to STEP_FLASH at 4.
    m_stepStates[step] = state;
    m_view.ShowStepState(step, state);
}

void MainWindowLogic::ShowProgress() {
    m_view.ShowProgress(m_progress.View());
}

void MainWindowLogic::LockWindow() {
    m_progress.StopCounting();
    ShowProgress();
    for (const UploadStep step : kStepsInLockOrder)
        ShowStepState(step, STEP_PENDING);
    for (const WindowControl control : kLockedControls)
        m_view.EnableControl(control, false);
    // MayEnd reads this flag, so a close is refused even if the view lets the command through.
    m_closeEnabled = false;
    m_view.EnableCloseCommand(false);
}

void MainWindowLogic::UnlockWindow() {
    for (const WindowControl control : kLockedControls)
        m_view.EnableControl(control, true);
    m_closeEnabled = true;
    m_view.EnableCloseCommand(true);
    m_progress.Reset();
    ShowProgress();
}

// Done and failed both end the count. After a successful sending this comes before the run's
// StartBusyProgress, so the count is over when the bar turns busy.
void MainWindowLogic::SetStepIcon(UploadStep step, StepState state) {
    // The sending step's end, whatever the bar shows next.
    if (step == STEP_SEND && state != STEP_PENDING && m_progress.Counting()) {
        m_progress.StopCounting();
        ShowProgress();
    }
    ShowStepState(step, state);
}

void MainWindowLogic::SetStatusText(const std::string& text) {
    m_view.ShowStatusText(text);
}

void MainWindowLogic::StartBusyProgress() {
    m_progress.StartBusy();
    ShowProgress();
}

void MainWindowLogic::StopBusyProgress() {
    m_progress.StopBusy();
    ShowProgress();
}

void MainWindowLogic::SetProgressRange(std::size_t maximum) {
    // Only the record senders count on the bar: the records go out from now on.
    m_progress.CountTo(maximum);
    ShowProgress();
}

void MainWindowLogic::SetProgressPos(std::size_t position) {
    m_progress.SetPosition(position);
    ShowProgress();
}

void MainWindowLogic::ShowMessage(const std::string& text, const std::string& caption,
                                  MessageKind kind) {
    // Returning without a box lets the run go on to its end, which EndRuns is waiting for; a box
    // would hold it until somebody closed it.
    if (m_closing)
        return;
    m_view.ShowMessageBox(kind, caption, text);
}

} // namespace quelvar

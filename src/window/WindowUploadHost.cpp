#include "window/WindowUploadHost.h"

#include "upload/FailureHints.h"
#include "window/MainWindowLogic.h"

#include <chrono>

namespace quelvar {

WindowUploadHost::WindowUploadHost(MainWindowLogic& window, IUiThread& uiThread)
    : m_window(window), m_uiThread(uiThread), m_logPanel(*this) {}

template <typename Work> void WindowUploadHost::Show(Work&& work) {
    m_uiThread.Call([this, &work] {
        // A position handed over before this report goes up before it, never after.
        ShowFreshPosition();
        work();
    });
}

std::string WindowUploadHost::GetFirmwarePath() {
    std::string path;
    m_uiThread.Call([&] { path = m_window.View().FilePathText(); });
    return path;
}

std::string WindowUploadHost::GetModuleAddress() {
    std::string address;
    m_uiThread.Call([&] { address = m_window.View().ModuleAddressText(); });
    return address;
}

int WindowUploadHost::GetComPortIndex() {
    int index = 0;
    m_uiThread.Call([&] { index = m_window.View().ComPortIndex(); });
    return index;
}

void WindowUploadHost::LockWindow() {
    Show([this] { m_window.LockWindow(); });
}

void WindowUploadHost::UnlockWindow() {
    Show([this] { m_window.UnlockWindow(); });
}

void WindowUploadHost::SetStepIcon(UploadStep step, StepState state) {
    Show([=, this] { m_window.SetStepIcon(step, state); });
}

void WindowUploadHost::SetStatusText(const std::string& text) {
    Show([&, this] { m_window.SetStatusText(text); });
}

void WindowUploadHost::StartBusyProgress() {
    Show([this] { m_window.StartBusyProgress(); });
}

void WindowUploadHost::StopBusyProgress() {
    Show([this] { m_window.StopBusyProgress(); });
}

void WindowUploadHost::SetProgressRange(std::size_t maximum) {
    Show([=, this] { m_window.SetProgressRange(maximum); });
}

void WindowUploadHost::SetProgressPos(std::size_t position) {
    // Not waited for: once a record, a hand-over that waits for the window's thread would
    // cost the run about as much as the record itself, and the bar would be painted far
    // more often than anyone can see. The bar shows the latest position: at once when
    // none has gone up for a while, otherwise at the end of the pause, and in any case
    // before the next report that waits.
    m_postedPosition.store(position);
    m_positionFresh.store(true);
    if (m_uiThread.IsUiThread()) {
        ShowFreshPosition();
        return;
    }
    if (m_positionPosted.exchange(true))
        return;
    m_uiThread.Post([this] {
        ShowFreshPosition();
        RestAfterPosition();
    });
}

void WindowUploadHost::RestAfterPosition() {
    m_uiThread.PostAfter(kPositionPause, [this] {
        // While positions keep coming, the pause's end shows the latest and starts the
        // next pause: one wake-up of the window's thread a pause. Once none came, the next
        // position goes up at once again.
        if (m_positionFresh.load()) {
            ShowFreshPosition();
            RestAfterPosition();
            return;
        }
        m_positionPosted.store(false);
        // One handed over between the look and the line above found the hand-over still
        // on its way and did not post: it goes up now.
        ShowFreshPosition();
    });
}

void WindowUploadHost::ShowFreshPosition() {
    // Taken before the value is read: a position handed over after this read is fresh.
    if (!m_positionFresh.exchange(false))
        return;
    m_window.SetProgressPos(m_postedPosition.load());
}

void WindowUploadHost::ShowMessage(const std::string& text, const std::string& caption,
                                   MessageKind kind) {
    Show([&, this] { m_window.ShowMessage(text, caption, kind); });
}

void WindowUploadHost::ReportOutcome(const UploadOutcome& outcome) {
    // Logged from the run's thread like the run's own lines, so that the hint follows them.
    static const HintAdvice advice{"the COM port list's tool tip names the device of each port"};
    if (const std::string hint = FailureHint(outcome, advice); !hint.empty())
        m_window.Logger().AddLine(hint);
}

void WindowUploadHost::UiThreadLogPanel::AddLogLine(const std::string& stamp,
                                                    const std::string& text, bool first) {
    m_host.Show([&] { m_host.m_window.View().Log().AddLogLine(stamp, text, first); });
}

void WindowUploadHost::UiThreadLogPanel::EndLogLine() {
    m_host.Show([this] { m_host.m_window.View().Log().EndLogLine(); });
}

} // namespace quelvar

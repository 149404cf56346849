/*
 * Writes what a run shows into one trace, in call order, so that a test can compare it with an
 * expected list.
 */
#include "RecordingHost.h"

namespace quelvar::test {

void RecordingHost::SetStepIcon(UploadStep step, StepState state) {
    static const char* const kStates[] = {"pending", "done", "failed"};
    // The state is the index, so its values must stay 0 to 2 in the order of kStates.
    m_trace.push_back(std::string("icon ") + StepLabel(step) + " " + kStates[state]);
}

void RecordingHost::SetStatusText(const std::string& text) {
    m_trace.push_back("status " + text);
    // The action runs inside this call, after the status is traced: the caller goes on only when
    // it returns.
    if (const auto action = onStatus.find(text); action != onStatus.end())
        action->second();
}

void RecordingHost::ShowMessage(const std::string& text, const std::string& caption,
                                MessageKind kind) {
    m_trace.push_back(std::string("message ") +
                      (kind == MessageKind::Error ? "error " : "information ") + caption + " | " +
                      text);
}

void RecordingHost::AddLogLine(const std::string& stamp, const std::string& text, bool first) {
    m_panel += LogLineText(stamp, text, first);
    // The trace leaves out the first flag; only the panel text shows the breaks.
    m_trace.push_back("log " + stamp + text);
}

void RecordingHost::EndLogLine() {
    m_panel += kLogLineBreak;
    m_trace.push_back("endline");
}

} // namespace quelvar::test

/*
 * Turns the upload's host calls into plain text lines and passes progress calls to the terminal's
 * progress display when there is one. All text goes through Print, which picks the shared output
 * or the host's own stream. A host built on a shared output has no progress display, so its
 * progress calls do nothing.
 */
#include "cli/ConsoleHost.h"

#include <string_view>

namespace quelvar::cli {

namespace {

// The text with each CR LF as a plain line end.
std::string WithLineFeeds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 1);
    std::size_t start = 0;
    // Text before each pair is copied, the pair becomes one line feed, and the tail follows the
    // loop: "a\r\nb" gives "a", a line feed, then "b" from start 3. A lone CR or LF stays as it
    // is.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", start)) {
        lines.append(text.substr(start, at - start));
        lines.push_back('\n');
        start = at + 2;
    }
    lines.append(text.substr(start));
    return lines;
}

} // namespace

void ConsoleHost::LockWindow() {
    std::string steps;
    for (const UploadStep step : kStepsInLockOrder)
        steps += std::string(steps.empty() ? "" : ", ") + StepLabel(step);
    Print("Steps pending: " + steps + "\n");
}

void ConsoleHost::SetStepIcon(UploadStep step, StepState state) {
    Print(std::string("Step ") + StepLabel(step) + ": " + StepStateName(state) + "\n");
}

void ConsoleHost::UnlockWindow() {
    if (m_progress != nullptr)
        m_progress->Hide();
}

void ConsoleHost::SetStatusText(const std::string& text) {
    Print("Status: " + WithLineFeeds(text) + "\n");
    // The label gets the text as it came, with its CR LF pairs.
    if (m_progress != nullptr)
        m_progress->SetLabel(text);
}

void ConsoleHost::StartBusyProgress() {
    if (m_progress != nullptr)
        m_progress->StartBusy();
}

void ConsoleHost::StopBusyProgress() {
    if (m_progress != nullptr)
        m_progress->StopBusy();
}

void ConsoleHost::SetProgressRange(std::size_t maximum) {
    if (m_progress != nullptr)
        m_progress->SetRange(maximum);
}

void ConsoleHost::SetProgressPos(std::size_t position) {
    if (m_progress != nullptr)
        m_progress->SetPos(position);
}

void ConsoleHost::OnLogLine(const std::string& line, std::size_t) {
    Print(WithLineFeeds(line) + "\n");
}

void ConsoleHost::OnEndLine() {
    Print("\n");
}

void ConsoleHost::PrintMessage(const std::string& text, const std::string& caption,
                               MessageKind kind) {
    const char* prefix = kind == MessageKind::Error ? "Error: " : "Information: ";
    Print(prefix + caption + ": " + WithLineFeeds(text) + "\n");
}

void ConsoleHost::Print(const std::string& lines) {
    if (m_shared != nullptr) {
        m_shared->WriteLines(m_prefix, lines);
        return;
    }
    // The flush belongs to the write, so the lines have left the stream's buffer before
    // PrintAround gets control back.
    const auto write = [&] {
        std::fwrite(lines.data(), 1, lines.size(), m_out);
        std::fflush(m_out);
    };
    if (m_progress != nullptr)
        m_progress->PrintAround(write);
    else
        write();
}

} // namespace quelvar::cli

// Many uploads in one process through the window on the offscreen platform, each started
// with Upload and its final message box answered as a user would, against the substitute
// module on loopback UDP and on a pseudo-terminal: every run must end as planned, and the
// process must hold no more descriptors, threads or memory at the last run than at the
// tenth.

#include "SoakBench.h"
#include "SoakLoop.h"
#include "SoakPlan.h"
#include "WindowDriver.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/QuelvarDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::ShownMessage;
using test::SoakOutcome;
using test::SoakRun;
using test::SoakVerdict;

// The window keeps its time-outs for all its runs, so the first wait (the link test, the
// hook) must both outlast any stall of a busy machine where the module answers, and be
// waited out where it is silent: that costs a second, once every 100 runs.
constexpr unsigned kFirstWaitMs = 1000;
constexpr int kSilentRunEvery = 100;
// A run ends within a second; this only bounds one that hangs.
constexpr int kRunEndWaitMs = 30000;

constexpr UploadStep kSteps[] = {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH};

// The offscreen platform says for every message box that it cannot pass on size hints: a
// thousand such lines would bury the soak's own.
class SizeHintNoticeFilter {
public:
    SizeHintNoticeFilter() { s_next = qInstallMessageHandler(&Filter); }
    ~SizeHintNoticeFilter() { qInstallMessageHandler(s_next); }
    SizeHintNoticeFilter(const SizeHintNoticeFilter&) = delete;
    SizeHintNoticeFilter& operator=(const SizeHintNoticeFilter&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_next != nullptr && !text.contains(QLatin1String("propagateSizeHints")))
            s_next(type, context, text);
    }
    static inline QtMessageHandler s_next = nullptr;
};

std::optional<ShownMessage> AsShown(const test::SeenMessage& seen) {
    if (seen.icon != QMessageBox::Critical && seen.icon != QMessageBox::Information)
        return std::nullopt;
    return ShownMessage{seen.icon == QMessageBox::Critical ? MessageKind::Error
                                                           : MessageKind::Information,
                        seen.caption.toStdString(), seen.text.toStdString()};
}

// Empty when the window shows the end `run` plans: its one message box, the step icons,
// and the log's last word on the run; or when it shows a disturbance, as `verdict` then
// tells.
std::string CheckWindow(const CQuelvarDlg& window, const test::SoakBench& bench, const SoakRun& run,
                        const std::string& path, const std::vector<test::SeenMessage>& seen,
                        std::size_t flashesBefore, SoakVerdict& verdict) {
    if (seen.size() != 1)
        return std::to_string(seen.size()) + " message boxes";
    const std::optional<ShownMessage> shown = AsShown(seen[0]);
    if (!shown)
        return "a message box with another icon";
    // The window writes the hint on a failure into the log, after the run's own lines.
    verdict = JudgeEnd(run, path, *shown, window.LogView()->Text().toStdString());
    switch (verdict) {
    case SoakVerdict::Wrong:
        return "the message box is " + MessageText(*shown);
    case SoakVerdict::FlashReportMissed:
        return bench.SentFlashReportSince(run.link, flashesBefore)
                   ? std::string()
                   : "no flash report came, and the module sent none";
    case SoakVerdict::PortTakenByAnotherProgram:
        return {};
    case SoakVerdict::AsPlanned:
        break;
    }
    for (const UploadStep step : kSteps) {
        const StepState shownState = window.ShownStepState(step);
        const bool failed = run.failedStep == step;
        if (failed ? shownState != STEP_FAILED
                   : shownState == STEP_FAILED || (run.Succeeds() && shownState != STEP_DONE))
            return std::string("the icon of ") + StepLabel(step) + " shows " +
                   StepStateName(shownState);
    }
    const QString lastWord = run.Succeeds() ? QStringLiteral("Firmware loading succeed")
                                            : QStringLiteral("Firmware loading fails");
    if (!test::LogLinesWithoutStamps(window).contains(lastWord))
        return "no log line \"" + lastWord.toStdString() + "\"";
    return run.Succeeds() ? bench.CheckFlashed(run.link, flashesBefore) : std::string();
}

// One upload through the window, checked against its plan.
SoakOutcome UploadOnce(CQuelvarDlg& window, test::SoakBench& bench, const SoakRun& run) {
    std::string error;
    const test::SoakPortHold hold = bench.Prepare(run, error);
    if (!error.empty()) {
        SoakOutcome unprepared;
        unprepared.problem = error;
        return unprepared;
    }
    const std::string path = bench.Path(run.file);
    window.ModeList()->setCurrentIndex(run.link == UploadLink::Serial ? 1 : 0);
    window.FilePathField()->setText(QString::fromStdString(path));
    const std::size_t flashes = bench.FlashReports(run.link);

    const test::MessageBoxAnswerer answerer;
    SoakOutcome outcome;
    if (!test::RunUploadToTheEnd(window, kRunEndWaitMs))
        outcome.problem = "the run did not end";
    else
        outcome.problem =
            CheckWindow(window, bench, run, path, answerer.Seen(), flashes, outcome.verdict);
    if (outcome.verdict != SoakVerdict::AsPlanned)
        outcome.hint = test::LogLinesWithoutStamps(window).join(' ').toStdString();
    if (!outcome.problem.empty()) {
        outcome.problem.append("\n");
        outcome.problem.append(window.LogView()->Text().toStdString());
    }
    // The log keeps every line of every run, as it must: a thousand runs' worth is several
    // MB of text and layout, which would hide what the runs themselves leave behind. Each
    // run's lines have been looked at; the soak lets them go.
    window.LogView()->clear();
    return outcome;
}

TEST(WindowSoakTest, ManyRunsInOneWindowEachEndAsPlannedAndLeaveNothingBehind) {
    const SizeHintNoticeFilter quiet;
    test::SoakBench bench;
    ASSERT_EQ(bench.StartError(), "");
    CQuelvarDlg window(bench.Network(kFirstWaitMs), bench.Serial(kFirstWaitMs));
    test::ShowAndActivate(window);
    window.IpAddressField()->SetAddress(QStringLiteral("127.0.0.1"));
    window.ComPortList()->setCurrentIndex(0); // COM1, the serial module's line
    test::RunSoak("window", kSilentRunEvery,
                  [&](const SoakRun& run, int) { return UploadOnce(window, bench, run); });
}

} // namespace
} // namespace quelvar

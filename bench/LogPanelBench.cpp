// One log line added to the window's log panel that already holds N lines, against a
// reference that rewrites the whole text for every line, as a panel without an append
// operation must. bench/compare-log prints how each grows with the length of the log.

#include "QtBenchmarkMain.h"
#include "ui/LogPanel.h"
#include "upload/Logger.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using quelvar::CLogger;
using quelvar::LogPanel;

const std::string kLine = "Record #1234 (S3150800100000000000000000000000000000000000C1) sent";

bool NoonToday(std::tm& local) {
    local = {};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 12;
    return true;
}

void BM_LogLineAppended(benchmark::State& state) {
    LogPanel panel;
    panel.resize(800, 300);
    panel.show();
    CLogger logger(&panel, NoonToday);
    for (int line = 0; line < state.range(0); ++line)
        logger.AddLine(kLine);
    for (auto _ : state) {
        logger.AddLine(kLine);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LogLineAppended)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// The whole text read, extended by one line and written back, then scrolled to its end.
void BM_LogLineRewrittenReference(benchmark::State& state) {
    QPlainTextEdit panel;
    panel.setReadOnly(true);
    panel.setLineWrapMode(QPlainTextEdit::NoWrap);
    panel.resize(800, 300);
    panel.show();
    CLogger stamps(nullptr, NoonToday);
    const QString line = QString::fromStdString(stamps.TimeStamp() + kLine);
    QString text = line;
    for (int row = 1; row < state.range(0); ++row)
        text += QStringLiteral("\n") + line;
    panel.setPlainText(text);
    for (auto _ : state) {
        panel.setPlainText(panel.toPlainText() + QStringLiteral("\n") + line);
        panel.verticalScrollBar()->setValue(panel.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LogLineRewrittenReference)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return quelvar::bench::RunWidgetBenchmarks(argc, argv);
}

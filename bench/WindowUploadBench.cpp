// A whole serial upload through the window (offscreen or on an X server), against the same
// upload through the console's host, each against a freshly started substitute module on
// a pseudo-terminal: from the click on Upload to the result box (the window), from the
// start of the run to its result (the console). bench/compare-window makes the file and
// prints the ratio. The window's counters: the longest time its thread was busy away from
// its event loop, and the longest time the progress bar went unpainted while counting.

#include "ModuleOnCom1.h"
#include "QtBenchmarkMain.h"
#include "cli/ConsoleHost.h"
#include "module-sim/SerialModule.h"
#include "ui/QuelvarDlg.h"
#include "upload/SerialUpload.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

const char* FirmwarePath(benchmark::State& state) {
    const char* path = std::getenv("QUELVAR_BENCH_FIRMWARE");
    if (path == nullptr || *path == '\0')
        state.SkipWithError("QUELVAR_BENCH_FIRMWARE names no firmware file");
    return path;
}

// A module freshly started, as after a reset into its bootloader.
quelvar::modulesim::SerialModuleConfig Fresh() {
    quelvar::modulesim::SerialModuleConfig config;
    config.hookIntervalMs = 5;
    config.module.flashDelayMs = 20;
    config.keepRequestLog = false;
    return config;
}

// A module freshly started for one upload of the file, and the program's link settings
// that reach it (but for a hook wait that needs not be long). Nothing, the benchmark
// skipped, when there is no file or the module cannot start.
struct Upload {
    std::unique_ptr<quelvar::bench::ModuleOnCom1> module;
    quelvar::SerialSettings settings;
};

std::optional<Upload> PrepareUpload(benchmark::State& state, const char* path) {
    if (path == nullptr)
        return std::nullopt;
    Upload upload{std::make_unique<quelvar::bench::ModuleOnCom1>(Fresh()), {}};
    if (!upload.module->Start(state))
        return std::nullopt;
    upload.settings.hookTimeoutMs = 2000;
    upload.settings.resolveComPort = upload.module->Com1();
    return upload;
}

// The application, timing every event it delivers on the window's thread: the longest
// delivery that did not wait in a nested event loop (a message box's) is the longest time
// the thread was busy away from its event loop. The watch adds no wake-ups of its own.
class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ++m_waits; });
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const unsigned long waitsBefore = m_waits;
        const Clock::time_point start = Clock::now();
        const bool result = QApplication::notify(receiver, event);
        if (m_waits == waitsBefore)
            longestDelivery = std::max(longestDelivery, Ms(Clock::now() - start).count());
        return result;
    }

    unsigned long Waits() const { return m_waits; }

    double longestDelivery = 0;

private:
    unsigned long m_waits = 0;
};

// The processor time the calling thread has used.
double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TimedApplication& Application() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// How the window's thread and its progress bar did during a run: the longest time the
// thread was busy away from its event loop, the longest time the bar went unpainted.
class Responsiveness : public QObject {
public:
    explicit Responsiveness(QProgressBar* bar) : m_bar(bar) {
        bar->installEventFilter(this);
        Application().longestDelivery = 0;
    }

    double LongestStall() const { return Application().longestDelivery; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_bar && event->type() == QEvent::Paint) {
            const Clock::time_point now = Clock::now();
            // Only while counting: the bar has no reason to repaint otherwise.
            if (m_bar->maximum() > 100 && m_lastPaint != Clock::time_point())
                longestUnpainted = std::max(longestUnpainted, Ms(now - m_lastPaint).count());
            m_lastPaint = m_bar->maximum() > 100 ? now : Clock::time_point();
        }
        return false;
    }

    double longestUnpainted = 0;

private:
    QProgressBar* m_bar;
    Clock::time_point m_lastPaint;
};

// Notes when the result box shows, and answers it with OK.
class ResultBox : public QObject {
public:
    ResultBox() { qApp->installEventFilter(this); }
    ~ResultBox() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                shownAt = Clock::now();
                shown = true;
                QTimer::singleShot(0, box, [box] { box->accept(); });
                m_loop.quit();
            }
        }
        return false;
    }

    void Wait() {
        if (!shown)
            m_loop.exec();
    }

    bool shown = false;
    Clock::time_point shownAt;

private:
    QEventLoop m_loop;
};

void BM_UploadThroughTheWindow(benchmark::State& state) {
    const char* path = FirmwarePath(state);
    double longestStall = 0;
    double longestUnpainted = 0;
    double windowCpuShare = 0;
    double wakeUps = 0;
    for (auto _ : state) {
        const std::optional<Upload> upload = PrepareUpload(state, path);
        if (!upload)
            break;
        quelvar::CQuelvarDlg window(quelvar::NetworkSettings(), upload->settings);
        window.show();
        window.FilePathField()->setText(QString::fromLocal8Bit(path));
        window.ModeList()->setCurrentIndex(1);
        QApplication::processEvents();
        Responsiveness watch(window.ProgressBar());
        ResultBox result;

        const Clock::time_point start = Clock::now();
        const double cpuAtStart = ThreadCpuSeconds();
        const unsigned long waitsAtStart = Application().Waits();
        window.UploadButton()->click();
        result.Wait();
        const double seconds = std::chrono::duration<double>(result.shownAt - start).count();
        state.SetIterationTime(seconds);
        windowCpuShare = std::max(windowCpuShare, (ThreadCpuSeconds() - cpuAtStart) / seconds);
        wakeUps =
            std::max(wakeUps, static_cast<double>(Application().Waits() - waitsAtStart) / seconds);
        while (window.IsRunActive())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        longestStall = std::max(longestStall, watch.LongestStall());
        longestUnpainted = std::max(longestUnpainted, watch.longestUnpainted);
        if (window.StatusLine()->text() != QStringLiteral("Firmware loaded...")) {
            state.SkipWithError("the upload through the window failed");
            break;
        }
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_unpainted_ms"] = longestUnpainted;
    state.counters["window_cpu_percent"] = windowCpuShare * 100;
    state.counters["window_wake_ups_per_s"] = wakeUps;
}

void BM_UploadThroughTheConsole(benchmark::State& state) {
    const char* path = FirmwarePath(state);
    for (auto _ : state) {
        const std::optional<Upload> upload = PrepareUpload(state, path);
        if (!upload)
            break;
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen("/dev/null", "w"),
                                                               &std::fclose);
        quelvar::cli::ConsoleHost host({path, "", 0}, out.get(), nullptr);
        const Clock::time_point start = Clock::now();
        quelvar::SerialUploadProc(host, host.Logger(), upload->settings);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!host.Outcome() || !host.Outcome()->succeeded) {
            state.SkipWithError("the upload through the console failed");
            break;
        }
    }
}

BENCHMARK(BM_UploadThroughTheWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_UploadThroughTheConsole)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return quelvar::bench::RunWidgetBenchmarks<TimedApplication>(argc, argv);
}

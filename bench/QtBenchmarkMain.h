#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

namespace quelvar::bench {

// main() of a benchmark of widgets: on Qt's offscreen platform unless told otherwise. The
// application object is a QApplication or a class derived from it.
template <typename Application = QApplication> int RunWidgetBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quelvar::bench

// The widget tests run on Qt's offscreen platform unless another one is asked for.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

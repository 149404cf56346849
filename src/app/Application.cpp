/*
 * Names the application before anything else, so that the message box of a failed start already
 * carries its name and icon, then lets the dialog's own loop run the program.
 */
#include "app/Application.h"

#include "ui/Icons.h"
#include "ui/QuelvarDlg.h"
#include "ui/SocketLayerFailure.h"

#include <QApplication>
#include <quelvar/Version.h>

namespace quelvar {

void DescribeApplication(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.quelvar.Quelvar"));
    application.setWindowIcon(PictureIcon(Picture::Application));
}

int RunApplication(QApplication& application, const std::function<bool()>& socketLayerUsable) {
    DescribeApplication(application);
    if (!socketLayerUsable()) {
        ShowSocketLayerFailure(nullptr);
        return 1;
    }
    CQuelvarDlg window;
    // Blocks until the window closes; its result is dropped, so the exit code stays 0.
    window.exec();
    return 0;
}

} // namespace quelvar

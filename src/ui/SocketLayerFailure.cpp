/*
 * Hands a fixed text to the shared message box, without an icon and under a name of its own.
 */
#include "ui/SocketLayerFailure.h"

#include "ui/MessageBox.h"

#include <QCoreApplication>

namespace quelvar {

void ShowSocketLayerFailure(QWidget* parent) {
    ShowMessageBox(parent, QMessageBox::NoIcon, QCoreApplication::applicationName(),
                   QStringLiteral("AfxSocketInit FAILED"), QStringLiteral("socketLayerFailure"));
}

} // namespace quelvar

#include "ui/SocketLayerFailure.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quelvar {

void ShowSocketLayerFailure(QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QStringLiteral("AfxSocketInit FAILED"), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("socketLayerFailure"));
    box.exec();
}

} // namespace quelvar

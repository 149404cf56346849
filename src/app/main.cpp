/*
 * Creates the QApplication first, since Qt widgets need one, then delegates.
 */
#include "app/Application.h"
#include "netlink/SocketLayer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return quelvar::RunApplication(application, quelvar::SocketLayerUsable);
}

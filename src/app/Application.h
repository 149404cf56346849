#pragma once

#include <functional>

class QApplication;

namespace quelvar {

// The program's start: names the application, makes sure network sockets can be created
// (otherwise says "AfxSocketInit FAILED" and ends with 1), shows the main window and ends
// with 0 when it has closed. Nothing is read from the command line or kept between runs.
int RunApplication(QApplication& application, const std::function<bool()>& socketLayerUsable);

// Names, version and icon of the application, as the desktop and message boxes show them.
void DescribeApplication(QApplication& application);

} // namespace quelvar

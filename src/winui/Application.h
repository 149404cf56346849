#pragma once

#include <functional>

namespace quelvar {

// The program's start-up: the common controls the window uses registered, the socket
// layer checked (without it, the message "AfxSocketInit FAILED" and no window), then the
// main window modal on this thread until it is ended. The program's exit code: 0, or 1
// when the socket layer cannot be used.
int RunApplication(const std::function<bool()>& socketLayerUsable);

} // namespace quelvar

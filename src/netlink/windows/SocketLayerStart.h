#pragma once

namespace quelvar {

// Starts Winsock 2.2 for the whole program the first time it is called, from any thread;
// later calls answer the first call's result. 0 once started, else WSAStartup's error code.
// The layer is never cleaned up: it ends with the process, after every socket's last use.
int StartSocketLayer();

} // namespace quelvar

#include "module-sim/StopRequest.h"

#include <csignal>
#include <pthread.h>

namespace quelvar::modulesim {

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

// The stop signals are taken by sigwait; a module's thread, started afterwards, inherits
// the mask.
StopRequest::StopRequest() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void StopRequest::Wait() {
    const sigset_t signals = StopSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
}

} // namespace quelvar::modulesim

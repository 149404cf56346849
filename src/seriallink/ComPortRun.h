#pragma once

#include "seriallink/PortOpenFailure.h"
#include "seriallink/SerialSettings.h"
#include "seriallink/UucpLock.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quelvar {

// What an upload run keeps of its COM port from one open to the next, while the port
// itself is opened and closed again for every step and record:
// - COM<n> is resolved to a device at the run's first open and stays that device until
//   the run ends, so that a serial adapter plugged in or out meanwhile cannot move the
//   run to another device (a device that goes away fails the next open);
// - the device is claimed at that first open: refused when another program holds it
//   (its lock file, or, looked for once, because it has the device open), and the
//   device's lock file is held from then until the run ends, so that terminal programs
//   see that the port is in use, between records too.
//
// A run is created on the thread that runs the upload and is that thread's run until it
// is destroyed; CPortCom::Open uses it. An open outside any run is a run of its own.
class ComPortRun {
public:
    // COM names are resolved with `resolver`; an open outside any run uses the program's own.
    explicit ComPortRun(ComPortResolver resolver = ResolveComPort);
    ~ComPortRun();
    ComPortRun(const ComPortRun&) = delete;
    ComPortRun& operator=(const ComPortRun&) = delete;

    // The run of the calling thread; nullptr outside a run.
    static ComPortRun* OfThisThread();

    // The device to open for COM<index + 1>: resolved and claimed at the first call for
    // it. Empty on failure, with the reason in `failure`.
    std::string Claim(int index, PortOpenFailure& failure);

    // The open that followed a claim failed: the device is claimed afresh next time.
    // Tells in `failure` who holds a busy device.
    void OpenFailed(int index, PortOpenFailure& failure);

private:
    struct Port {
        bool resolved = false;
        std::string device;
        bool claimed = false;
        UucpLock lock;
    };

    ComPortResolver m_resolver;
    std::map<int, Port> m_ports;
    ComPortRun* m_outer;
};

} // namespace quelvar

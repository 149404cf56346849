#pragma once

#include "seriallink/PortOpenFailure.h"
#include "seriallink/SerialSettings.h"

#include <map>
#include <memory>
#include <string>

namespace quelvar {

class SerialDevice;

// What an upload run keeps of its COM port from one open to the next, while the port
// itself is opened and closed again for every step and record:
// - COM<n> is resolved to a device at the run's first open and stays that device until
//   the run ends, so that a serial adapter plugged in or out meanwhile cannot move the
//   run to another device (a device that goes away fails the next open);
// - the device is claimed at that first open: refused when another program holds it;
// - on POSIX the claim also looks for the holders that the device itself does not refuse
//   (a lock file, or, looked for once, a process that has the device open), and holds the
//   device's lock file from then until the run ends, so that terminal programs see that
//   the port is in use, between records too; and the device itself is known from its
//   first open on: when it goes away, its name may soon stand for another device (the
//   next adapter plugged in, the next pseudo-terminal, given the same name), and the run
//   never opens that one. On Windows the device refuses every other opener itself.
//
// Every open of the run's ports goes through its run (CPortCom takes it), on the run's
// thread; what the run holds goes when it is destroyed. One implementation per system.
class ComPortRun {
public:
    // COM names are resolved with `resolver`, by default the program's own.
    explicit ComPortRun(ComPortResolver resolver = ResolveComPort);
    ~ComPortRun();
    ComPortRun(const ComPortRun&) = delete;
    ComPortRun& operator=(const ComPortRun&) = delete;

    // The device to open for COM<index + 1>: resolved and claimed at the first call for
    // it. Empty on failure, with the reason in `failure`.
    std::string Claim(int index, PortOpenFailure& failure);

    // The open that followed a claim succeeded, on `device`. The run's first open notes
    // which device it is; a later open that finds another device under the name fails,
    // with the error in `failure`, and the caller closes `device` again.
    bool Opened(int index, const SerialDevice& device, PortOpenFailure& failure);

    // The open that followed a claim failed: the device is claimed afresh next time.
    // Sorts out in `failure` why: a port that another program holds, who holds it where
    // that can be seen, and a device that the run has had and that is no longer there.
    void OpenFailed(int index, PortOpenFailure& failure);

private:
    // The device that COM<index + 1> stands for in this run: resolved at the first call for
    // it, the same from then on.
    const std::string& DeviceFor(int index);

    struct Ports; // the system's own record of the run's ports
    ComPortResolver m_resolver;
    std::map<int, std::string> m_devices;
    std::unique_ptr<Ports> m_ports;
};

} // namespace quelvar

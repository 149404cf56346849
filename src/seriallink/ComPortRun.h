#pragma once

#include "posix/UniqueFd.h"
#include "seriallink/PortOpenFailure.h"
#include "seriallink/SerialSettings.h"
#include "seriallink/UucpLock.h"

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace quelvar {

// What an upload run keeps of its COM port from one open to the next, while the port
// itself is opened and closed again for every step and record:
// - COM<n> is resolved to a device at the run's first open and stays that device until
//   the run ends, so that a serial adapter plugged in or out meanwhile cannot move the
//   run to another device (a device that goes away fails the next open);
// - the device is claimed at that first open: refused when another program holds it
//   (its lock file, or, looked for once, because it has the device open), and the
//   device's lock file is held from then until the run ends, so that terminal programs
//   see that the port is in use, between records too;
// - the device itself is known from its first open on: when it goes away, its name
//   may soon stand for another device (the next adapter plugged in, the next
//   pseudo-terminal, given the same name), and the run never opens that one.
//
// Every open of the run's ports goes through its run (CPortCom takes it), on the run's
// thread; the run's lock files go when it is destroyed.
class ComPortRun {
public:
    // COM names are resolved with `resolver`, by default the program's own.
    explicit ComPortRun(ComPortResolver resolver = ResolveComPort)
        : m_resolver(std::move(resolver)) {}
    ComPortRun(const ComPortRun&) = delete;
    ComPortRun& operator=(const ComPortRun&) = delete;

    // The device to open for COM<index + 1>: resolved and claimed at the first call for
    // it. Empty on failure, with the reason in `failure`.
    std::string Claim(int index, PortOpenFailure& failure);

    // The open that followed a claim succeeded, on `fd`. The run's first open notes which
    // device it is; a later open that finds another device under the name fails, with
    // ENODEV in `failure`, and the caller closes `fd` again.
    bool Opened(int index, int fd, PortOpenFailure& failure);

    // The open that followed a claim failed: the device is claimed afresh next time.
    // Tells in `failure` who holds a busy device; a device that the run has had and that
    // is no longer there fails with ENODEV.
    void OpenFailed(int index, PortOpenFailure& failure);

private:
    // What tells a device from one that takes its name later: its device node is made
    // anew, a new inode or the same number made at another time. A pseudo-terminal's
    // node given again within the clock's tick has the same inode and time, so the run
    // also holds its device's node: a node that has gone away has no name left.
    struct DeviceIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        std::time_t madeSeconds = 0;
        long madeNanoseconds = 0;

        bool operator==(const DeviceIdentity&) const = default;
    };

    struct Port {
        bool resolved = false;
        std::string device;
        bool claimed = false;
        UucpLock lock;
        std::optional<DeviceIdentity> identity; // from the run's first open on
        UniqueFd node;                          // O_PATH: the device itself stays closed
    };

    static DeviceIdentity IdentityOf(const struct stat& status);
    // Whether `named`, what stands under the port's name now, is the run's device.
    static bool IsTheRunsDevice(const Port& port, const struct stat& named);

    ComPortResolver m_resolver;
    std::map<int, Port> m_ports;
};

} // namespace quelvar

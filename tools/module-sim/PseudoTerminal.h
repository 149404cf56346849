#pragma once

#include "posix/UniqueFd.h"

#include <string>

namespace quelvar::modulesim {

// The module's end of a pseudo-terminal pair: the master, which the module reads and
// writes, and the slave's path, which the loader opens as its serial port.
//
// Why this is more than posix_openpt (Linux):
// - The module stands for the far end of a serial line, not for a program on this
//   computer, so it never opens the slave itself: a loader that refuses a port another
//   process holds must find nobody else on it.
// - While nobody has the slave open, poll on the master reports POLLHUP at once and read
//   fails with EIO, and the loader opens the port afresh for every record. So the pair
//   also watches the slave's path for opens (inotify): the module waits on that watch
//   while the port is closed instead of polling the master in a loop, and reads the
//   master again as soon as someone opens the port.
// - Bytes written to the master while the port is closed wait in the slave's input queue
//   until the next opener discards them (TCIFLUSH), as on a real line; data the loader
//   wrote just before it closed the port is still read from the master before the EIO.
// - The slave is set raw through the master (the termios calls on a master reach the
//   slave's settings, and they outlast every close of the slave), before anyone can open
//   it: no echo, no CR/LF translation, no signal or flow control bytes, so every byte
//   arrives as it was written.
// - A number is never one whose lock file another program still holds (see Open).
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Makes a new pair, the master non-blocking, and the watch on the slave's opens when
    // the system allows one (OpenWatch() is -1 otherwise). False with the reason in
    // `error`, also when every number given is one that another program holds a lock
    // file on.
    bool Open(std::string& error);

    // Closes the master: whoever has the slave open sees a hang-up (poll: POLLHUP, read:
    // end of file), and the slave's path goes away.
    void Close();

    bool IsOpen() const { return m_master.IsValid(); }
    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; } // kept after Close

    // Readable once someone has opened the slave since the last TakeOpens; -1 without a
    // watch.
    int OpenWatch() const { return m_openWatch.Get(); }
    void TakeOpens();

private:
    UniqueFd m_master;
    UniqueFd m_openWatch;
    std::string m_slavePath;
};

} // namespace quelvar::modulesim

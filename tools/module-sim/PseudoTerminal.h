#pragma once

#include "posix/UniqueFd.h"

#include <string>

namespace quelvar::modulesim {

// The module's end of a pseudo-terminal pair: the master, which the module reads and
// writes, and the slave's path, which the loader opens as its serial port.
//
// Why this is more than posix_openpt (Linux):
// - While nobody has the slave open, poll on the master reports POLLHUP at once and read
//   fails with EIO: a module would have to wake on a timer to notice the loader reopening
//   the port, and the loader opens it afresh for every record. So the pair keeps a
//   descriptor of the slave open itself and never reads it. The line then looks alive
//   whatever the loader does: poll on the master blocks until bytes come, with no delay
//   after a reopen, and bytes the module writes while the loader has the port closed wait
//   in the slave's input queue until the next opener discards them (TCIFLUSH), as on a
//   real line.
// - The slave is set raw through the master (the termios calls on a master reach the
//   slave's settings), before anyone can open it: no echo, no CR/LF translation, no
//   signal or flow control bytes, so every byte arrives as it was written.
// - On a pty, tcflush(TCOFLUSH) on the slave empties the master's input buffer: bytes the
//   loader wrote just before such a flush (its Close, or its next Open) may never reach
//   the module. TCIFLUSH does not have this effect.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Makes a new pair, the master non-blocking. False with the reason in `error`.
    bool Open(std::string& error);

    // Closes the master, then the slave descriptor held: whoever has the slave open sees
    // a hang-up (poll: POLLHUP, read: end of file), and the slave's path goes away.
    void Close();

    bool IsOpen() const { return m_master.IsValid(); }
    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; } // kept after Close

private:
    UniqueFd m_master;
    UniqueFd m_heldSlave;
    std::string m_slavePath;
};

} // namespace quelvar::modulesim

#pragma once

#include "module-sim/PseudoTerminal.h"
#include "seriallink/SerialSettings.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar::test {

// The far end of a pseudo-terminal: the test writes and reads the line through the master
// while the code under test opens the slave as its serial port.
class PtyPeer {
public:
    PtyPeer();

    const std::string& SlavePath() const { return m_pair.SlavePath(); }

    void Write(const std::string& bytes);
    // Writes what the line takes at once, without waiting; returns how much that was.
    std::size_t WriteAvailable(std::string_view bytes);
    // What arrives within `timeout`, read until the line has been quiet for `quiet`.
    std::string Read(std::chrono::milliseconds timeout,
                     std::chrono::milliseconds quiet = std::chrono::milliseconds(20));
    // Waits up to `timeout` for one byte.
    bool ReadByte(std::uint8_t& byte, std::chrono::milliseconds timeout);

    void Vanish() { m_pair.Close(); } // the device goes away

    // Waits up to `timeout` for the next open of the slave (opens are counted from the
    // peer's making): a far end that writes only once the port is open, so that the
    // opener's discard of pending input cannot take what it wrote.
    bool WaitUntilOpened(std::chrono::milliseconds timeout);

private:
    modulesim::PseudoTerminal m_pair;
};

// Resolves COM<number> to `device`, and every other COM name to no device.
ComPortResolver OnlyComPort(int number, std::string device);

} // namespace quelvar::test

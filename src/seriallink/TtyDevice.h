#pragma once

#include "platform/Deadline.h"
#include "posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvar {

// The termios, ioctl and flock details of a serial device, behind the few operations the
// COM port needs. Everything here waits with poll, never longer than it is told.

// Opens `path` for reading and writing, for this process alone (flock, then TIOCEXCL), in
// raw mode at 115200 bit/s, 8 data bits, no parity, 1 stop bit, receiver on and modem
// control lines ignored; flow control and the modem lines stay as the port has them.
// Discards the input that was waiting, never output. On failure the device is closed
// again and `error` holds the errno of the step that failed.
UniqueFd OpenTty(const std::string& path, int& error);

// Discards pending input, and output only when it could not leave; gives up exclusive
// use; closes.
void CloseTty(UniqueFd& tty);

// Each operation below that fails sets `error` to the errno of the failure, EIO for a
// hang-up, and 0 when the time was up.

// Writes every byte before the deadline; false when the device refuses or is too slow.
bool WriteWithin(int fd, const std::uint8_t* bytes, std::size_t size, const Deadline& deadline,
                 int& error);

// Waits until the device has sent everything written to it, or until the deadline.
bool DrainWithin(int fd, const Deadline& deadline, int& error);

// Reads one byte within `timeoutMs`. False on time-out, and at once when the device
// reports an error or hang-up (unplugged, or the other end of a pseudo-terminal gone).
bool ReadByteWithin(int fd, int timeoutMs, std::uint8_t& byte, int& error);

} // namespace quelvar

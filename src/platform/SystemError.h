#pragma once

#include <string>

namespace quelvar {

// Error numbers are the system's own: errno on POSIX systems, GetLastError's and
// WSAGetLastError's codes on Windows. Code above the platform layer never compares them
// with a system's constants; it asks these functions.

// The system's text for an error number ("No such file or directory"), plain ASCII,
// without a trailing line end, safe to call from any thread.
std::string ErrorText(int error);

// Error numbers that our own code reports where the system gives none, in the system's
// numbering, so that ErrorText describes them.
struct SystemErrors {
    static const int kInvalidArgument; // a text that cannot be an address
    static const int kMessageTooLong;  // a datagram longer than the reply buffer
    static const int kIsFolder;        // a folder where a file was expected
    static const int kOutOfMemory;     // a file too large for the memory left
    static const int kFileTooLarge;    // a file too large to hold at all
    static const int kNoDevice;        // a device that has gone
    static const int kFileChanged;     // a file that another program wrote while it was read
};

// Whether a file could not be opened because another program has it open: Windows refuses
// to share a file opened without sharing. Never on POSIX systems, where files are shared.
bool FileInUseError(int error);

} // namespace quelvar

#include "platform/SystemError.h"

#include <winsock2.h> // and windows.h

namespace quelvar {

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, newer than the compiler's headers.
constexpr DWORD kDirectoryNotSupported = 336;
// A code of our own: the customer bit (29) keeps it apart from the system's codes.
constexpr DWORD kOwnFileChanged = 0x20000001;

// The system's message in `language`; empty when it has none in that language.
std::string SystemMessage(DWORD error, WORD language) {
    char text[512];
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         language, text, sizeof text, nullptr);
    return std::string(text, length);
}

// Texts for the codes that our own code reports or our hints name, for a system without
// its own (Wine's message table lacks some that Windows has).
const char* OwnText(DWORD error) {
    switch (error) {
    case kDirectoryNotSupported:
        return "An operation is not supported on a directory";
    case kOwnFileChanged:
        return "The file changed while it was read";
    case ERROR_FILE_TOO_LARGE:
        return "The file size exceeds the limit allowed";
    case WSAEMSGSIZE:
        return "A message sent on a datagram socket was larger than the buffer";
    case WSAEADDRINUSE:
        return "Only one usage of each socket address is normally permitted";
    case WSAEADDRNOTAVAIL:
        return "The requested address is not valid in its context";
    default:
        return nullptr;
    }
}

// Hints and logs are English and ASCII on every system: the English message where the
// system has one, else the one in the user's language with anything but ASCII replaced.
std::string MessageText(DWORD error) {
    std::string text = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = SystemMessage(error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    if (text.empty() && OwnText(error) != nullptr)
        text = OwnText(error);
    if (text.empty())
        text = "Unknown error " + std::to_string(error);

    // Messages end with ".\r\n"; POSIX ones, which the hints are written around, with neither.
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\t')
            c = ' ';
        else if (byte < 0x20 || byte > 0x7E)
            c = '?';
    }
    return text;
}

} // namespace

const int SystemErrors::kInvalidArgument = WSAEINVAL;
const int SystemErrors::kMessageTooLong = WSAEMSGSIZE;
const int SystemErrors::kIsFolder = kDirectoryNotSupported;
const int SystemErrors::kOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
const int SystemErrors::kFileTooLarge = ERROR_FILE_TOO_LARGE;
const int SystemErrors::kNoDevice = ERROR_DEV_NOT_EXIST;
const int SystemErrors::kFileChanged = static_cast<int>(kOwnFileChanged);

bool FileInUseError(int error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A buffer of each call's own, so any thread may call it.
std::string ErrorText(int error) {
    // Called between a failure and the caller's own look at the thread's last error, as
    // strerror is between a failure and errno: FormatMessage must not change it.
    const DWORD lastError = ::GetLastError();
    std::string text = MessageText(static_cast<DWORD>(error));
    ::SetLastError(lastError);
    return text;
}

} // namespace quelvar

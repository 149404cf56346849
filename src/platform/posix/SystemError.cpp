#include "platform/SystemError.h"

#include <cerrno>
#include <system_error>

namespace quelvar {

const int SystemErrors::kInvalidArgument = EINVAL;
const int SystemErrors::kMessageTooLong = EMSGSIZE;
const int SystemErrors::kIsFolder = EISDIR;
const int SystemErrors::kOutOfMemory = ENOMEM;
const int SystemErrors::kFileTooLarge = EFBIG;
const int SystemErrors::kNoDevice = ENODEV;

// As std::strerror gives it, but thread-safe: the runs report from their worker threads.
std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace quelvar

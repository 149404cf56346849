#include "platform/SystemError.h"

#include <cerrno>
#include <system_error>

namespace quelvar {

const int SystemErrors::kInvalidArgument = EINVAL;
const int SystemErrors::kMessageTooLong = EMSGSIZE;
const int SystemErrors::kIsFolder = EISDIR;
const int SystemErrors::kOutOfMemory = ENOMEM;
const int SystemErrors::kFileTooLarge = EFBIG;
namespace {

// Beyond every errno value: a condition the system has no number for.
constexpr int kOwnFileChanged = 0x20000001;

} // namespace

const int SystemErrors::kNoDevice = ENODEV;
const int SystemErrors::kFileChanged = kOwnFileChanged;

// As std::strerror gives it, but thread-safe: the runs report from their worker threads.
std::string ErrorText(int error) {
    if (error == kOwnFileChanged)
        return "The file changed while it was read";
    return std::generic_category().message(error);
}

bool FileInUseError(int) {
    return false;
}

} // namespace quelvar

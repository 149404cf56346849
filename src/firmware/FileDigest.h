#pragma once

#include <optional>
#include <string>

namespace quelvar {

// The SHA-256 digest of the file named by the UTF-8 text `path`, as 64 lower-case
// hexadecimal digits. None when the file cannot be read, with the system's error number in
// `error`, or when the system's library cannot hash, with `error` 0.
std::optional<std::string> FileSha256(const std::string& path, int& error);

} // namespace quelvar

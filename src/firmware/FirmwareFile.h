#pragma once

#include <string>

namespace quelvar {

// Reads the whole file at `path` into `text`, byte for byte, up to its first NUL byte.
// Neither name nor extension matters. False, with `text` unchanged, when the file cannot
// be opened, names a folder, cannot be read, or is too large to hold in memory; `error`,
// when given, then receives why: the errno of the open or the read, EISDIR for a folder,
// ENOMEM or EFBIG for a file too large to hold. It is left alone on success.
bool ReadFirmwareFile(const std::string& path, std::string& text, int* error = nullptr);

} // namespace quelvar

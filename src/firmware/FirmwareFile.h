#pragma once

#include <string>

namespace quelvar {

// Reads the whole file at `path` into `text`, byte for byte, up to its first NUL byte.
// Neither name nor extension matters. False, with `text` unchanged, when the file cannot
// be opened, names a folder, cannot be read, or is too large to hold in memory.
bool ReadFirmwareFile(std::string path, std::string& text);

} // namespace quelvar

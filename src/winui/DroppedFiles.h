#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <vector>

namespace quelvar {

// The paths of a drop of files, in the drop's order, each whole whatever its length, as
// UTF-8.
std::vector<std::string> DroppedFiles(HDROP drop);

} // namespace quelvar

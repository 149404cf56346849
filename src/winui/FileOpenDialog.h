#pragma once

#include "window/FileChoice.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

namespace quelvar {

// The system's file-open dialog, owned by `owner`: one existing file, from the choice's
// filters (the first one chosen), starting in its folder with its file name filled in. It
// leaves the process's current folder as it was and adds nothing to the user's recent
// documents. The chosen path, or nothing when the user cancelled.
std::optional<std::string> ChooseFileToOpen(HWND owner, const FileChoice& choice);

} // namespace quelvar

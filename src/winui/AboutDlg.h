#pragma once

// clang-format off
#include <windows.h>
// clang-format on

namespace quelvar {

// The About box (its template holds everything it shows): modal over `owner`, which is
// disabled meanwhile, and centred over it. Ended by OK, Escape or its Close command;
// returns once it was closed.
void ShowAboutBox(HWND owner);

} // namespace quelvar

#pragma once

#include "upload/UploadHost.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace quelvar {

// The program's icon `id` (Resource.h) at `size` pixels a side. Shared: every load of the
// same icon at the same size gives the same handle, which the system frees with the
// program. Null when the icon is not there.
HICON LoadIconResource(int id, int size);

// The icon a step's icon control shows in `state`.
int StepStateIconId(StepState state);

} // namespace quelvar

#pragma once

#include "cli/StationBatch.h"
#include "netlink/SocketLayer.h"

#include <cstdio>
#include <functional>

namespace quelvar::cli {

// quelvar-cli upload as a production line's station: one firmware file into every module of
// `options`, batch after batch with --repeat (the next batch starts when a line, or the end,
// comes on `in`; the end of `in` stops the station). Reports on `out` (a board on a terminal,
// marked lines otherwise, or JSON), hints and prompts on `err`. Returns the exit code: 0
// when every module of every batch took the firmware, 130 when a batch was cancelled, 1
// otherwise.
int RunStationCommand(const StationOptions& options, std::FILE* out, std::FILE* err, std::FILE* in,
                      const std::function<bool()>& socketLayerUsable = SocketLayerUsable);

} // namespace quelvar::cli

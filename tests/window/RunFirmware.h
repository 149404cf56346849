#pragma once

#include "module-sim/ModuleImage.h"

#include <string>

namespace quelvar::test {

// A firmware file for whole runs: a header, three data records of which the last stands
// apart from the others, and the end record. Five records follow the header on the
// module's side (the data, the count record the loader adds, the end record).
std::string RunFirmwareText();

// What the module must hold after a complete upload of it, built from the data the text
// was made of, not from any reading of the text.
modulesim::ModuleImage RunFirmwareImage();

inline constexpr std::size_t kRunFirmwareRecords = 5;

} // namespace quelvar::test

#pragma once

#include "module-sim/ModuleImage.h"

#include <string>

namespace quelvar::test {

// The bytes a firmware text's data records write, as the substitute module's image holds
// them after a complete upload of that text.
modulesim::ModuleImage FileImage(const std::string& text);

} // namespace quelvar::test

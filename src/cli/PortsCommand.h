#pragma once

#include <cstdio>

namespace quelvar::cli {

// Prints which device each COM name of the port list stands for. Returns the exit code.
int RunPortsCommand(std::FILE* out);

} // namespace quelvar::cli

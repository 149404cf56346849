/*
 * Prints the simulator's output lines and builds the text that describes its settings.
 */
#include "module-sim/ModuleRun.h"

namespace quelvar::modulesim {

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The upper end shown is the last address inside the window: base 0 and size 0x100000000 give
// 0xFFFFFFFF.
std::string WindowText(const ModuleConfig& behaviour) {
    char window[96];
    std::snprintf(window, sizeof window, "flash window 0x%08llX..0x%08llX, flash delay %u ms",
                  static_cast<unsigned long long>(behaviour.flashBase),
                  static_cast<unsigned long long>(behaviour.flashBase + behaviour.flashSize - 1),
                  behaviour.flashDelayMs);
    return window;
}

} // namespace quelvar::modulesim

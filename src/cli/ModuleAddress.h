#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvar::cli {

// The address as the window's field holds it: four parts of one to three digits, each
// 0..255, written "%d.%d.%d.%d". Nothing for any other text.
std::optional<std::string> ParseModuleAddress(std::string_view typed);

} // namespace quelvar::cli

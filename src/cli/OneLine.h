#pragma once

#include <string>

namespace quelvar::cli {

// `text` on one line, for a table, a log line or a terminal line that must stay one: each
// run of control characters (a CR LF, a tab) becomes one space.
std::string OneLine(const std::string& text);

} // namespace quelvar::cli

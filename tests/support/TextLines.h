#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace quelvar::test {

// The lines of a program's output, without their LF; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace quelvar::test

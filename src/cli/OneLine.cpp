/*
 * Copies the text in one pass, a flag folding each control run: "a\r\n\tb" gives "a b".
 */
#include "cli/OneLine.h"

namespace quelvar::cli {

std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    bool inControl = false;
    for (const char c : text) {
        // Without the cast, bytes above 0x7F could be negative and count as control characters.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (control && !inControl)
            line += ' ';
        else if (!control)
            line += c;
        inControl = control;
    }
    return line;
}

} // namespace quelvar::cli

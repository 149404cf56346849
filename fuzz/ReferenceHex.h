// Hexadecimal digits as the fuzz targets read them on their own, apart from the program's
// tables, so that a target's reference reading owes nothing to the code it checks.

#pragma once

#include <cstddef>
#include <string_view>

namespace fuzzcheck {

// 0..15 for "0"-"9", "A"-"F", "a"-"f"; -1 for anything else.
inline int ReferenceDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte of the digit pair at `pos`; -1 when either is not a digit.
inline int ReferencePair(std::string_view text, std::size_t pos) {
    const int high = ReferenceDigit(text[pos]);
    const int low = ReferenceDigit(text[pos + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace fuzzcheck

#pragma once

#include <string>
#include <string_view>

namespace quelvar {

// The file that the advice below has quelvar-cli convert write for the file at `path`: in
// the same folder, the name's stem with "32" after it, and the same extension
// ("fw/app.S19" gives "fw/app32.S19").
std::string ThirtyTwoBitFileName(std::string_view path);

// What to do about an S-record file of 16- or 24-bit addresses at `path`, the path as the
// user gave it: "quelvar-cli convert app.S19 -o app32.S19 writes a file of 32-bit records".
// A path that a shell would split or change stands in double quotes.
std::string ConvertCommandAdvice(std::string_view path);

} // namespace quelvar

#pragma once

#include <string>
#include <string_view>

namespace quelvar::cli {

// Appends `bytes` as a JSON string, quotes included. The program's texts are 8-bit and
// may hold anything a path or a record holds: valid UTF-8 sequences are kept as they are;
// every byte that is not part of one is written as \u00XX, XX being the byte's value (the
// character that byte stands for in Latin-1), so that the line is always valid JSON.
// Control characters are escaped (\b \f \n \r \t, others \u00XX), as are '"' and '\'.
void AppendJsonString(std::string& out, std::string_view bytes);

} // namespace quelvar::cli

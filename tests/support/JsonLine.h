#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::test {

// Parses a line that must hold exactly one JSON object, read by nlohmann/json (RFC 8259:
// valid UTF-8, no raw control characters in strings, valid escapes and surrogate pairs,
// no leading zeros), so that our writer is judged by a reader that is not ours. On top of
// the library, refuses what the console never writes and the library lets pass: a name
// given twice (the library keeps the last), a byte order mark or a raw NUL byte, nested
// objects or arrays, and values other than strings and integers. Strings come back
// decoded, as UTF-8. Nothing, with the reason in `error`, when the line is not such an
// object.
std::optional<nlohmann::json> ParseJsonObjectLine(std::string_view line, std::string& error);

} // namespace quelvar::test

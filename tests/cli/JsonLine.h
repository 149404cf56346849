#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quelvar::test {

// A value of the kinds the console's JSON lines hold.
using JsonValue = std::variant<std::string, long long>;
using JsonObject = std::map<std::string, JsonValue>;

// Parses a line that must hold exactly one JSON object, by the rules of RFC 8259: the line
// valid UTF-8, strings without raw control characters and with valid escapes, integers
// without leading zeros. Stricter than JSON only where the console never goes: values
// are strings or integers, names are unique, and an escaped surrogate must be half of a
// pair. Strings come back decoded, as UTF-8. Nothing, with the reason in `error`, when the
// line is not such an object.
std::optional<JsonObject> ParseJsonObjectLine(std::string_view line, std::string& error);

} // namespace quelvar::test

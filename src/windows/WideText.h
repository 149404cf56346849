#pragma once

#include <string>
#include <string_view>

namespace quelvar {

// UTF-8 to the UTF-16 of Windows' wide calls and back. Invalid sequences become U+FFFD.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

} // namespace quelvar

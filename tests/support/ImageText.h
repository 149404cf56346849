#pragma once

#include "firmware/FirmwareImage.h"

#include <string>

namespace quelvar::test {

// A converted file's memory image as text, one line per run: its address, size, the
// places that wrote it and its bytes in hexadecimal, then the end record's address and
// where each place's bytes start. Equal images give equal texts, and a test's failure
// shows where two images part.
std::string ImageText(const FirmwareImage& image);

} // namespace quelvar::test

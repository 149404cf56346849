#pragma once

#include "firmware/FirmwareImage.h"

#include <string>

namespace quelvar {

// Reads an ELF file (32- or 64-bit, either byte order) into a memory image: the file
// contents of its loadable segments at their physical (load) addresses, and its entry point.
// Segments without file contents write nothing. `file` is the whole file; the image takes
// it over as its bytes. False, with why in `fault`, for a file that is cut short or not
// well formed, whose addresses do not fit in 32 bits, that loads nothing, or whose segments
// write the same address.
bool ReadElfImage(std::string file, FirmwareImage& image, ConversionFault& fault);

} // namespace quelvar

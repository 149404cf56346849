#pragma once

#include "firmware/FirmwareImage.h"

#include <string>

namespace quelvar {

// Reads an ELF file (32- or 64-bit, either byte order) into a memory image, as GNU objcopy
// makes a flash image of it: the contents of every section that occupies memory and has
// contents in the file, at its load address (ElfLoadAddresses), and the file's entry point.
// The file's headers and the padding between sections, which its loadable segments also
// hold, are left out (FirmwareImage::leftOutBytes counts them). A file without section
// headers is read by its loadable segments: their file contents at their physical
// addresses. `file` is the whole file; the image takes it over as its bytes. False, with
// why in `fault`, for a file that is cut short or not well formed, whose addresses do not
// fit in 32 bits, that loads nothing, or whose sections (segments) write the same address.
bool ReadElfImage(std::string file, FirmwareImage& image, ConversionFault& fault);

} // namespace quelvar

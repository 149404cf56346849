#pragma once

#include "firmware/FirmwareImage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quelvar {

// The memory image of a raw binary file: all of `file` at `base`, the end record naming
// `entry`, or the base when none is given. The image takes the file over as its bytes.
// False, with why in `fault`, for an empty file or one that runs past 32-bit addresses.
bool MakeBinaryImage(std::string file, std::uint32_t base, std::optional<std::uint32_t> entry,
                     FirmwareImage& image, ConversionFault& fault);

// Why a raw binary file cannot be read without its base address.
ConversionFault BinaryWithoutBase();

} // namespace quelvar

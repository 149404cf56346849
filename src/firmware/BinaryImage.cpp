/*
 * Turns a headerless file into an image of one run that holds all its bytes, after making sure
 * that the last address fits in 32 bits.
 */
#include "firmware/BinaryImage.h"

#include "firmware/ShownText.h"

namespace quelvar {

bool MakeBinaryImage(std::string file, std::uint32_t base, std::optional<std::uint32_t> entry,
                     FirmwareImage& image, ConversionFault& fault) {
    if (file.empty()) {
        fault = {"raw binary file", "the file is empty"};
        return false;
    }
    // The sum is taken in 64 bits so that it cannot wrap. It is one past the last byte: 16 bytes
    // at 0xFFFFFFF0 give 0x100000000 and pass, 17 are refused.
    const std::uint64_t end = std::uint64_t{base} + file.size();
    if (end > std::uint64_t{1} << 32) {
        fault = {"raw binary file", "its " + std::to_string(file.size()) + " bytes at " +
                                        HexAddress(base) + " run up to " + HexAddress(end - 1) +
                                        ", past 0xFFFFFFFF: the addresses must fit in 32 bits"};
        return false;
    }
    FirmwareImage made;
    made.format = FirmwareFormat::Binary;
    made.places = PlaceKind::FileBytes;
    made.runs.push_back({base, 0, file.size(), 0, file.size() - 1});
    made.entry = entry.value_or(base);
    made.entryGiven = true;
    // The move comes after the run is built, which still needs the file's size.
    made.bytes = std::move(file);
    image = std::move(made);
    return true;
}

ConversionFault BinaryWithoutBase() {
    return {"raw binary file",
            "the file is not text but a raw binary image, which does not say where it "
            "loads: give its load address with quelvar-cli's --base ADDR (check, upload or "
            "convert), "
            "or convert it to an S-record, Intel HEX or ELF file"};
}

} // namespace quelvar

/*
 * Words two refusals of a line's data, giving the addresses as a range.
 */
#include "firmware/LineFaultText.h"

#include "firmware/ShownText.h"

namespace quelvar {

std::string PastAddressSpaceText(std::uint64_t address, std::size_t size) {
    // The range includes its last address, so size must not be 0: 16 bytes at 0xFFFFFFF8 end at
    // 0x100000007.
    return "its data at " + HexAddress(address) + "-" + HexAddress(address + size - 1) +
           " run past 0xFFFFFFFF: the addresses must fit in 32 bits";
}

std::string LineOverlapText(const RunOverlap& overlap) {
    return "its data at " + HexAddressRange(overlap.first, overlap.last) +
           " were already written by line " + std::to_string(overlap.earlierPlace);
}

} // namespace quelvar

/*
 * Finds the address at which a section's contents load. The constructor looks through the segments
 * once to decide whether their physical addresses can be used; Of then returns the run address or
 * searches for the first segment that holds the section. The headers are kept by reference and
 * must outlive the object.
 */
#include "firmware/ElfLoadAddress.h"

namespace quelvar {

namespace {

// The segments a section takes its load address from: thread-local sections from the
// thread-local storage template, all others from the loadable segments.
bool GivesLoadAddress(const ElfSection& section, const ElfSegment& segment) {
    if (section.IsThreadLocal())
        return segment.type == kElfTlsSegment;
    return segment.type == kElfLoadSegment;
}

bool Within(std::uint64_t first, std::uint64_t size, std::uint64_t start, std::uint64_t length) {
    // Each subtraction follows a test that keeps it from wrapping.
    return first >= start && first - start <= length && size <= length - (first - start);
}

} // namespace

bool ElfSectionInSegment(const ElfSection& section, const ElfSegment& segment) {
    return Within(section.offset, section.size, segment.offset, segment.fileSize) &&
           Within(section.address, section.size, segment.virtualAddress, segment.memorySize);
}

ElfLoadAddresses::ElfLoadAddresses(const ElfHeaders& headers) : m_headers(headers) {
    std::size_t loaded = 0;
    for (const ElfSegment& segment : headers.segments) {
        // One physical address other than 0, in a segment of any type, shows that they were filled
        // in.
        if (segment.physicalAddress != 0)
            return;
        if (segment.type == kElfLoadSegment && segment.memorySize != 0)
            ++loaded;
    }
    // A single loadable segment at 0 is taken at its word.
    m_physicalAddressesMissing = loaded > 1;
}

std::uint64_t ElfLoadAddresses::Of(const ElfSection& section) const {
    if (m_physicalAddressesMissing)
        return section.address;
    for (const ElfSegment& segment : m_headers.segments) {
        // A section at file offset 0x1200, in a segment at offset 0x1000 with physical address
        // 0x8000, loads at 0x8200.
        if (GivesLoadAddress(section, segment) && ElfSectionInSegment(section, segment))
            return segment.physicalAddress + (section.offset - segment.offset);
    }
    return section.address;
}

} // namespace quelvar
